/*
 * Computes MD5 through a verify-only CryptoAPI context and writes digests as lowercase hex.
 * md5_hex chains md5_digest into lower_hex and returns an empty string when any provider step
 * fails.
 */
#include "online/detail/md5.h"

#include <windows.h>
#include <wincrypt.h>

#include <algorithm>

namespace online::detail {

bool md5_digest(std::string_view bytes, unsigned char digest[16]) {
    HCRYPTPROV provider = 0;
    if (!CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) return false;
    HCRYPTHASH hash = 0;
    DWORD size = 16;
    bool ok = CryptCreateHash(provider, CALG_MD5, 0, 0, &hash);
    // Fed in pieces: a DWORD length cannot hold every file size.
    for (std::size_t at = 0; ok && at < bytes.size(); at += 1u << 30) {
        // Each piece is at most 1 GiB (1u << 30), so the cast to DWORD never truncates. An empty
        // input skips the loop and still gets the digest of no bytes.
        std::size_t n = std::min<std::size_t>(bytes.size() - at, 1u << 30);
        ok = CryptHashData(hash, reinterpret_cast<const BYTE*>(bytes.data() + at), static_cast<DWORD>(n), 0);
    }
    ok = ok && CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0) && size == 16;
    if (hash) CryptDestroyHash(hash);
    CryptReleaseContext(provider, 0);
    return ok;
}

std::string lower_hex(const unsigned char* bytes, std::size_t count) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        // High nibble first, so byte 0xA5 becomes "a5".
        out += hex[bytes[i] >> 4];
        out += hex[bytes[i] & 15];
    }
    return out;
}

std::string md5_hex(std::string_view bytes) {
    unsigned char d[16] = {};
    if (!md5_digest(bytes, d)) return {};
    return lower_hex(d, 16);
}

}  // namespace online::detail
