// Date values from anywhere: the arithmetic stays defined (the sanitizers watch it), and a
// value without a digit has no date.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mailbox/decoding/header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view const value(reinterpret_cast<char const*>(data), size);
    std::int64_t const t = header::date(value);
    if (value.find_first_of("0123456789") == std::string_view::npos && t != -1) std::abort();
    return 0;
}
