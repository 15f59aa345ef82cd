// From values from anywhere: the display name comes back without surrounding blanks.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mailbox/decoding/header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string const name =
        header::sender(std::string_view(reinterpret_cast<char const*>(data), size));
    auto const blank = [](char c) { return c == ' ' || c == '\t'; };
    if (!name.empty() && (blank(name.front()) || blank(name.back()))) std::abort();
    return 0;
}
