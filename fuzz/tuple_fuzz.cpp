// The tuple reader over arbitrary values; the first byte chooses the reads.
#include <cstddef>
#include <cstdint>
#include <string>

#include "setting/tuple.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte is the plan, so an empty input has nothing to run.
    if (size == 0) return 0;
    unsigned plan = data[0];
    std::string value(reinterpret_cast<const char*>(data + 1), size - 1);
    setting::tuple tuple(value);
    // Bits are used lowest first: a first byte of 5 makes reads one and three ask for a number,
    // the other six for text.
    for (int i = 0; i < 8; ++i, plan >>= 1) {
        if (plan & 1) {
            int number = 0;
            tuple.get(number);
        } else {
            std::string text;
            tuple.get(text);
        }
        if (i == 5) tuple.separator('\0');
    }
    setting::tuple(value).all();
    setting::to_int(value);
    return 0;
}
