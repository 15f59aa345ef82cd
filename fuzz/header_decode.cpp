// Field values from anywhere: decoding never throws, and text without "=?" is left alone.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mailbox/decoding/header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view const text(reinterpret_cast<char const*>(data), size);
    std::string const decoded = header::decode(text);
    if (text.find("=?") == std::string_view::npos && decoded != text) std::abort();
    return 0;
}
