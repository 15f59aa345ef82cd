// Mailbox URIs: scheme://user@host:port/path#fragment, split into their parts and put
// back together with percent-encoding. Texts are ANSI byte strings; the trail byte of a
// double-byte character is never taken for a delimiter.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace uri {
// Scheme, user, host, path and fragment are held decoded; the port as written; the path
// without its leading "/". A query is not held.
struct parts {
    std::string scheme;
    std::string user;
    std::string host;
    std::string port;
    std::string path;
    std::string fragment;

    bool operator==(const parts&) const = default;
};

inline constexpr std::size_t npos = std::string_view::npos;

// The first position at or after start that holds c, stepping over double-byte
// characters; npos when there is none.
std::size_t find(std::string_view text, char c, std::size_t start = 0);

// Percent-decoding; a "%" that does not start a valid escape stays as written.
std::string decode(std::string_view text);

// Percent-encoding of the bytes in set and of every byte from 0x00 to 0x20.
std::string encode(std::string_view text, std::string_view set);

// Never fails: what is not found stays empty.
parts parse(std::string_view text);

// The user and the port are written only with a host.
std::string compose(const parts& parts);
} // namespace uri
