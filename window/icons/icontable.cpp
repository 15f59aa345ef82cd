/*
 * Checks a table's layout once, in the constructor, so that the later reads, which do no checks of
 * their own, stay within the caller's bytes.
 */
#include "window/icons/icontable.h"

#include <stdexcept>

namespace {
constexpr std::size_t entrybytes = 4;

[[noreturn]] void malformed()
{
    throw std::runtime_error("Invalid icon resource.");
}
} // namespace

icontable::icontable(const unsigned char* data, std::size_t bytes) : _data(data)
{
    if (bytes < 2) malformed();
    std::size_t header = word(0);
    if (header % 2 != 0 || header < 8 || header > bytes) malformed();
    // The count sits at offset 4 and may be read only once the header check has shown that 8 bytes
    // exist.
    std::size_t count = frames();
    if (count == 0 || bytes < header + sequences * count * entrybytes) malformed();
}

icontable::entry icontable::at(int sequence, int k) const noexcept
{
    std::size_t offset = word(0) + (std::size_t(sequence) * frames() + k) * entrybytes;
    return {word(offset), word(offset + 2)};
}

std::vector<int> icontable::shown() const
{
    std::vector<int> groups;
    for (int sequence = 0; sequence < sequences; ++sequence) {
        for (int k = 0; k < frames(); ++k) {
            entry e = at(sequence, k);
            groups.push_back(e.icon);
            // The held entry is added before the break, since it is still displayed.
            if (e.duration == 0) break;
        }
    }
    return groups;
}
