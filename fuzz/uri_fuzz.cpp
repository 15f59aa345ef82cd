// uri::parse and uri::compose over arbitrary bytes, with and without Shift_JIS lead bytes
// (the first input byte chooses).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/codepage.h"
#include "text/uri.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    text::use_codepage(data[0] & 1 ? 932 : 0);
    std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    auto parts = uri::parse(input);
    auto composed = uri::compose(parts);
    // Whatever parsing made of the input, its composition parses without trouble.
    uri::parse(composed);
    uri::decode(input);
    uri::encode(input, ":/#%@");
    return 0;
}
