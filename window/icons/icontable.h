// The MASCOTICON table of an icon set, read from the bytes of the resource. Portable: the
// bytes come from files anyone can drop into the program's folder, so the layout is
// checked here, without the system, before anything indexes into it.
//
// Layout (little-endian 16-bit words, offsets in bytes): header size (even, 8 or more),
// the set's icon size in pixels, frames per sequence (1 or more), default icon; further
// header words are ignored. At the header size start three sequences (fetching, unseen
// mail present, no unseen mail) of `frames` entries each: icon group, duration in
// sixtieths of a second. Duration 0 holds the frame: the animation stops there.
#pragma once

#include <cstddef>
#include <vector>

class icontable {
public:
    static constexpr int sequences = 3;

    struct entry {
        int icon;
        int duration;
    };

    // Throws std::runtime_error("Invalid icon resource.") when the layout is malformed.
    // The bytes stay owned by the caller and must outlive the table.
    icontable(const unsigned char* data, std::size_t bytes);

    int iconsize() const noexcept { return word(2); }
    int frames() const noexcept { return word(4); }
    int defaulticon() const noexcept { return word(6); }
    // Entry k (0 to frames - 1) of a sequence (0 to 2).
    entry at(int sequence, int k) const noexcept;
    // The icon groups an animation can reach: each sequence from its first entry up to
    // its first held frame, or all its entries.
    std::vector<int> shown() const;

private:
    int word(std::size_t offset) const noexcept { return _data[offset] | _data[offset + 1] << 8; }

    const unsigned char* _data;
};
