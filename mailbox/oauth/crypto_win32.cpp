/*
 * Implements the digest and the random bytes with Windows CNG; each failed status becomes a
 * std::runtime_error, and the algorithm class closes its provider handle on every way out of
 * sha256.
 */
#include "mailbox/oauth/crypto.h"

#include <windows.h>

#include <bcrypt.h>

#include <stdexcept>

namespace {
bool ok(NTSTATUS status)
{
    // An NTSTATUS is negative for warnings and errors, so zero and positive values are successes.
    return status >= 0;
}

class algorithm {
public:
    explicit algorithm(wchar_t const* id)
    {
        // When this throws, the destructor does not run, so no unopened handle is closed.
        if (!ok(BCryptOpenAlgorithmProvider(&_handle, id, nullptr, 0))) {
            throw std::runtime_error("BCryptOpenAlgorithmProvider failed");
        }
    }
    algorithm(algorithm const&) = delete;
    algorithm& operator=(algorithm const&) = delete;
    ~algorithm() { BCryptCloseAlgorithmProvider(_handle, 0); }
    BCRYPT_ALG_HANDLE get() const { return _handle; }

private:
    BCRYPT_ALG_HANDLE _handle = nullptr;
};
} // namespace

std::string oauth::sha256(std::string_view bytes)
{
    algorithm const sha(BCRYPT_SHA256_ALGORITHM);
    std::string digest(32, '\0');
    // BCryptHash is Windows 10 only; the one-shot form over a hash object works from 7 on.
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (!ok(BCryptCreateHash(sha.get(), &hash, nullptr, 0, nullptr, 0, 0))) {
        throw std::runtime_error("BCryptCreateHash failed");
    }
    // The result is stored rather than thrown on at once, because the raw hash handle must be
    // destroyed first, on failure too.
    bool const done =
        ok(BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                          static_cast<ULONG>(bytes.size()), 0)) &&
        ok(BCryptFinishHash(hash, reinterpret_cast<PUCHAR>(digest.data()), 32, 0));
    BCryptDestroyHash(hash);
    if (!done) throw std::runtime_error("SHA-256 failed");
    return digest;
}

std::string oauth::random_bytes(std::size_t count)
{
    std::string bytes(count, '\0');
    // The null algorithm handle is valid only together with the system-preferred flag.
    if (!ok(BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(bytes.data()),
                            static_cast<ULONG>(count), BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
        throw std::runtime_error("BCryptGenRandom failed");
    }
    return bytes;
}
