// The icon-set table reader over arbitrary bytes: malformed layouts must be refused
// before any entry is read.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "window/icons/icontable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        icontable table(data, size);
        for (int sequence = 0; sequence < icontable::sequences; ++sequence) {
            for (int k = 0; k < table.frames(); ++k) table.at(sequence, k);
        }
        table.shown();
    } catch (const std::runtime_error&) {
    }
    return 0;
}
