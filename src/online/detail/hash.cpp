#include "online/detail/hash.h"

#include <windows.h>
#include <wincrypt.h>

#include <atomic>

#include "core/util/text.h"

namespace online::detail {

namespace {
std::atomic<size_t> contexts_acquired{0};
std::atomic<size_t> started{0};

// One context of the provider serves every hash of the process, on any
// thread: acquiring one cost 15-100 ms under Wine, as much as a small
// file's whole download, and every downloaded file acquired its own. A
// context holds no secret and no state of a hash; it is kept until the
// process ends. One that cannot be acquired is asked for again next time.
HCRYPTPROV shared_provider() {
    static std::atomic<HCRYPTPROV> provider{0};
    HCRYPTPROV kept = provider.load(std::memory_order_acquire);
    if (kept != 0) return kept;
    HCRYPTPROV made = 0;
    if (!CryptAcquireContextW(&made, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) return 0;
    ++contexts_acquired;
    // Two threads may both have made one: the first kept serves both.
    if (!provider.compare_exchange_strong(kept, made, std::memory_order_acq_rel)) {
        CryptReleaseContext(made, 0);
        return kept;
    }
    return made;
}
}  // namespace

size_t provider_contexts_acquired() { return contexts_acquired.load(); }
size_t hashes_started() { return started.load(); }

Hash::Hash(Kind kind) {
    ++started;
    const HCRYPTPROV prov = shared_provider();
    if (prov == 0) return;
    HCRYPTHASH hash = 0;
    if (CryptCreateHash(prov, kind == Kind::md5 ? CALG_MD5 : CALG_SHA1, 0, 0, &hash)) hash_ = hash;
    size_ = kind == Kind::md5 ? 16 : 20;
}

Hash::~Hash() {
    if (hash_) CryptDestroyHash(static_cast<HCRYPTHASH>(hash_));
}

void Hash::add(const void* data, size_t size) {
    if (!hash_ || failed_ || size == 0) return;
    const BYTE* p = static_cast<const BYTE*>(data);
    // Fed in pieces: a DWORD length cannot hold every size.
    while (size > 0) {
        const DWORD n = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        if (!CryptHashData(static_cast<HCRYPTHASH>(hash_), p, n, 0)) {
            failed_ = true;
            return;
        }
        p += n;
        size -= n;
    }
}

bool Hash::digest(unsigned char* out, size_t size) {
    if (!hash_ || failed_ || size != size_) return false;
    DWORD got = static_cast<DWORD>(size);
    return CryptGetHashParam(static_cast<HCRYPTHASH>(hash_), HP_HASHVAL, out, &got, 0) && got == size;
}

std::string Hash::hex() {
    unsigned char d[20];
    return digest(d, size_) ? util::lower_hex(d, size_) : std::string();
}

bool md5_digest(std::string_view bytes, unsigned char digest[16]) {
    Hash md5(Hash::Kind::md5);
    md5.add(bytes.data(), bytes.size());
    return md5.digest(digest, 16);
}

std::string md5_hex(std::string_view bytes) {
    Hash md5(Hash::Kind::md5);
    md5.add(bytes.data(), bytes.size());
    return md5.hex();
}

}  // namespace online::detail
