/*
 * Implements the digest and the random bytes with OpenSSL, turning its failure results into
 * exceptions.
 */
#include "mailbox/oauth/crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

std::string oauth::sha256(std::string_view bytes)
{
    // The buffer has room for OpenSSL's largest digest; size then cuts it to the 32 bytes written.
    std::string digest(EVP_MAX_MD_SIZE, '\0');
    unsigned size = 0;
    if (!EVP_Digest(bytes.data(), bytes.size(), reinterpret_cast<unsigned char*>(digest.data()),
                    &size, EVP_sha256(), nullptr)) {
        throw std::runtime_error("SHA-256 failed");
    }
    digest.resize(size);
    return digest;
}

std::string oauth::random_bytes(std::size_t count)
{
    std::string bytes(count, '\0');
    // Only 1 means success; failure may be 0 or -1.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1) {
        throw std::runtime_error("RAND_bytes failed");
    }
    return bytes;
}
