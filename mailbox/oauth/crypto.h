// The two cryptographic primitives the sign-in needs, from the system (CNG on Windows) or
// from OpenSSL in the native tree: never written by hand.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace oauth {
// The SHA-256 digest of `bytes`, 32 bytes.
std::string sha256(std::string_view bytes);

// `count` bytes from the system's cryptographic random generator. Throws
// std::runtime_error when it fails.
std::string random_bytes(std::size_t count);
} // namespace oauth
