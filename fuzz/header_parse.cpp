// Header blocks from anywhere: parsing ends, and a second parse of the same block gives the
// same mail.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mailbox/decoding/header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view const block(reinterpret_cast<char const*>(data), size);
    mail first, second;
    bool const read = header::parse(first, block);
    if (header::parse(second, block) != read || first.subject != second.subject ||
        first.sender != second.sender || first.date != second.date)
        std::abort();
    return 0;
}
