// MIME charset names to Windows code pages, and code-page text to UTF-8.
//
// The name table and the platform's converter are set up once while the program starts and
// only read afterwards, so any number of fetch threads may call these at the same time, each
// with its own state.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace charset {

// Carried across the encoded words of one header value, so that a stateful encoding
// (ISO-2022-JP) goes on in the mode where the previous word left it.
struct conversion_state {
    // 0 while no charset has been chosen.
    std::uint32_t codepage = 0;
    // The converter's mode word (for ISO-2022-JP our own record of the last designation, see
    // to_utf8); 0 at the start of a text.
    std::uint32_t mode = 0;
};

// No conversion is possible: no code page chosen, or the converter refused the bytes.
class error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The code page of a charset name (any case), 0 when neither the table nor the
// "WINDOWS-n", "CPn", "X-CPn" rule knows it.
std::uint32_t codepage(std::string_view name);

// The bytes, in state.codepage, as UTF-8; may update state.mode. Bytes in UTF-8 come back
// unchanged, valid or not. Throws charset::error when no conversion is possible.
std::string to_utf8(conversion_state& state, std::string_view bytes);

// The CRC-32 of zlib and PNG (reflected, polynomial 0xEDB88320).
std::uint32_t crc32(std::string_view bytes);

struct entry {
    // crc32 of the name in upper case (ASCII letters).
    std::uint32_t key;
    std::uint16_t codepage;
};
// The built-in names, sorted by key.
std::span<entry const> table();

// The platform's half of to_utf8, for code pages other than UTF-8.
namespace platform {
// Whether the MIME conversion service was found at start-up.
bool service();
// Converts with the service, which keeps its own state in `mode`; throws charset::error
// when the service refuses the code page or the bytes.
std::string service_to_utf8(std::uint32_t codepage, std::uint32_t& mode, std::string_view bytes);
// The plain code-page conversion, used without the service: never fails, but gives the
// empty text for a code page the platform does not know.
std::string codepage_to_utf8(std::uint32_t codepage, std::string_view bytes);
} // namespace platform

} // namespace charset
