#include "online/detail/hash.h"

#include <windows.h>
#include <wincrypt.h>

#include "core/util/text.h"

namespace online::detail {

Hash::Hash(Kind kind) {
    HCRYPTPROV prov = 0;
    if (!CryptAcquireContextW(&prov, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) return;
    provider_ = prov;
    HCRYPTHASH hash = 0;
    if (CryptCreateHash(prov, kind == Kind::md5 ? CALG_MD5 : CALG_SHA1, 0, 0, &hash)) hash_ = hash;
    size_ = kind == Kind::md5 ? 16 : 20;
}

Hash::~Hash() {
    if (hash_) CryptDestroyHash(static_cast<HCRYPTHASH>(hash_));
    if (provider_) CryptReleaseContext(static_cast<HCRYPTPROV>(provider_), 0);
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
