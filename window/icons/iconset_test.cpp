// Runs from a folder of its own (see icons.cmake) that holds the test icon modules
// goodset.dll, badsets.dll and trapset.dll (whose entry point would end this process),
// copied.ico (goodset.dll under another name), plain.ico (a real icon file) and a folder
// named folder.dll.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "setting/repository.h"
#include "setting/test_memory.h"
#include "text/win32error.h"
#include "text/win32handle.h"
#include "window/icons/iconlist.h"
#include "window/icons/iconmodule.h"
#include "window/icons/iconsetting.h"
#include "window/icons/mascoticon.h"

namespace {
// Measures the mask bitmap because an icon always has one, while a monochrome icon has no colour
// bitmap. A null or destroyed icon gives -1, which equals no real width.
int width(HICON icon)
{
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) return -1;
    // GetIconInfo creates both bitmaps anew and leaves them to the caller, so these owners must
    // take them before anything returns.
    win32::gdiobject mask(info.hbmMask), color(info.hbmColor);
    BITMAP bitmap{};
    GetObjectA(info.hbmMask, sizeof bitmap, &bitmap);
    return bitmap.bmWidth;
}

// The icon drawn over magenta at `size`, as the mascot window draws it.
std::vector<std::uint32_t> render(HICON icon, int size)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size;
    // A negative height makes the bitmap top-down, so the first pixel in memory is the top left
    // one.
    info.bmiHeader.biHeight = -size;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    win32::gdiobject bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, bitmap.get());
    std::fill_n(static_cast<std::uint32_t*>(bits), size * size, 0xFF00FFu);
    DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
    // GDI may batch drawing calls. Without the flush, the direct read of the bitmap memory below
    // could miss the icon.
    GdiFlush();
    std::vector<std::uint32_t> pixels(static_cast<std::uint32_t*>(bits),
                                      static_cast<std::uint32_t*>(bits) + size * size);
    // A bitmap cannot be deleted while it is selected into a device context. The old one goes back
    // in first, so that the owner can free `bitmap` at the end of the function.
    SelectObject(dc, previous);
    DeleteDC(dc);
    return pixels;
}

// Icon group `number` of `module` as LoadImage gives it at `size`.
std::vector<std::uint32_t> group(HMODULE module, int number, int size)
{
    win32::icon icon(static_cast<HICON>(
        LoadImageA(module, MAKEINTRESOURCEA(number), IMAGE_ICON, size, size, LR_DEFAULTCOLOR)));
    // A missing group gives an empty vector. It never equals a rendered picture, which has size *
    // size pixels, so comparing the two fails instead of passing by accident.
    if (!icon) return {};
    return render(icon.get(), size);
}

// The colour bitmap of icon group `number` at `size` with its alpha channel.
std::vector<std::uint32_t> argb(HMODULE module, int number, int size)
{
    // Reads the stored pixels instead of drawing them: `render` blends the icon into the magenta,
    // and the alpha values would be lost.
    win32::icon icon(static_cast<HICON>(
        LoadImageA(module, MAKEINTRESOURCEA(number), IMAGE_ICON, size, size, LR_DEFAULTCOLOR)));
    ICONINFO info{};
    if (!icon || !GetIconInfo(icon.get(), &info)) return {};
    win32::gdiobject mask(info.hbmMask), color(info.hbmColor);
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = size;
    format.bmiHeader.biHeight = -size;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    std::vector<std::uint32_t> pixels(std::size_t(size) * size);
    HDC dc = GetDC(nullptr);
    int rows = GetDIBits(dc, info.hbmColor, 0, size, pixels.data(), &format, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    // GetDIBits returns the number of rows it copied. A failed or partial copy gives an empty
    // vector, which callers detect by the pixel count.
    if (rows != size) return {};
    return pixels;
}

HMODULE program()
{
    // This handle adds no reference to the module, so nobody has to free it.
    return GetModuleHandleA(nullptr);
}

// Whether anything but the magenta background was drawn.
bool drawn(const std::vector<std::uint32_t>& pixels)
{
    return std::any_of(pixels.begin(), pixels.end(),
                       [](std::uint32_t p) { return p != 0xFF00FFu; });
}

// A sink that notes the number of each set it is handed and can then refuse it by throwing. The
// number is noted before the throw, so `numbers` lists refused sets too.
struct recorder : iconmodule::accept {
    std::vector<int> numbers;
    bool fail = false;
    void operator()(int number, mascoticon&) override
    {
        numbers.push_back(number);
        if (fail) throw std::runtime_error("refused");
    }
};
} // namespace

TEST(builtin_sets, headers)
{
    // A set has two sizes, the `iconsize` of its table and the current `size` for loading. They
    // are equal until `resize` is called.
    struct row {
        int number, iconsize, frames, defaulticon;
    } rows[] = {{1, 64, 4, 1}, {2, 48, 1, 10}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.number);
        mascoticon set = mascoticon::load(iconmodule(), r.number);
        EXPECT_EQ(set.iconsize(), r.iconsize);
        EXPECT_EQ(set.size(), r.iconsize);
        EXPECT_EQ(set.frames(), r.frames);
        EXPECT_EQ(set.defaulticon(), r.defaulticon);
        // A freshly loaded set has no sequence selected (-1) and no picture. These two checks must
        // come before `frame`, which loads one.
        EXPECT_EQ(set.sequence(), -1);
        EXPECT_EQ(set.icon(), nullptr);
        // With no sequence selected, `frame(0)` shows the default icon and returns 0 milliseconds,
        // meaning that no further frame follows.
        EXPECT_EQ(set.frame(0), 0);
        EXPECT_TRUE(drawn(render(set.icon(), r.iconsize)));
        EXPECT_EQ(render(set.icon(), r.iconsize), group(program(), r.defaulticon, r.iconsize));
    }
}

TEST(artwork, every_group_holds_its_sizes_with_hard_edges_for_the_mascot)
{
    struct row {
        int group;
        std::vector<int> sizes;
        bool keyed; // drawn on the mascot's colour key: no half-transparent pixel
    } rows[] = {
        {0, {16, 32, 48}, false}, {1, {16, 64}, true},  {2, {16, 64}, true},  {3, {16, 64}, true},
        {4, {16, 64}, true},      {5, {16, 64}, true},  {6, {16, 64}, true},  {7, {16, 64}, true},
        {8, {16, 64}, true},      {10, {16, 48}, true}, {11, {16, 48}, true}, {12, {16, 48}, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.group);
        HRSRC resource = FindResourceA(program(), MAKEINTRESOURCEA(r.group), RT_GROUP_ICON);
        ASSERT_NE(resource, nullptr);
        auto directory =
            static_cast<const unsigned char*>(LockResource(LoadResource(program(), resource)));
        // The group directory has a 6-byte header whose bytes 4 and 5 hold the entry count, low
        // byte first. Entries of 14 bytes follow, each starting with its width: entry 1 is read at
        // 6 + 14 = 20.
        int count = directory[4] | directory[5] << 8;
        std::vector<int> sizes;
        for (int i = 0; i < count; ++i) sizes.push_back(directory[6 + 14 * i]);
        // The order counts as well: the sizes must stand in the resource as they do in the table.
        EXPECT_EQ(sizes, r.sizes);
        if (!r.keyed) continue;
        for (int size : r.sizes) {
            SCOPED_TRACE(size);
            std::vector<std::uint32_t> pixels = argb(program(), r.group, size);
            // `std::all_of` is true for an empty range, so without this assertion a group that
            // failed to load would pass the alpha check.
            ASSERT_EQ(pixels.size(), std::size_t(size * size));
            EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](std::uint32_t p) {
                // The top byte is the alpha value: 0 is fully transparent, 0xFF fully opaque, and
                // everything between would mix with the colour key at the edges.
                return p >> 24 == 0 || p >> 24 == 0xFF;
            }));
        }
    }
}

// Steps every sequence the way the icon window's timer does, from frame 0 on, one frame
// past the end of a looping sequence, and checks each picture and duration.
TEST(builtin_sets, sequences_step_as_drawn)
{
    struct step {
        int group, milliseconds;
    };
    // Each row lists the expected group and duration step by step. Set 1, sequence 1 has four
    // frames and a fifth step that is frame 0 again. A duration of 0 marks a frame that is held
    // for good.
    struct row {
        int number, sequence;
        std::vector<step> steps;
    } rows[] = {
        {1, 0, {{1, 0}}},
        {1, 1, {{1, 1000}, {2, 150}, {3, 150}, {4, 150}, {1, 1000}}},
        {1, 2, {{5, 750}, {6, 750}, {7, 750}, {8, 0}}},
        {2, 0, {{10, 0}}},
        {2, 1, {{11, 0}}},
        {2, 2, {{12, 0}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "set " << r.number << " sequence " << r.sequence);
        mascoticon set = mascoticon::load(iconmodule(), r.number);
        // `select` shows frame 0 of the sequence and returns its duration, so the first step needs
        // no call of `frame`.
        int milliseconds = set.select(r.sequence);
        // Empty at first, so the comparison with the predecessor holds for the first picture.
        std::vector<std::uint32_t> previous;
        for (std::size_t i = 0; i < r.steps.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(milliseconds, r.steps[i].milliseconds);
            std::vector<std::uint32_t> shown = render(set.icon(), set.size());
            EXPECT_TRUE(drawn(shown));
            EXPECT_NE(shown, previous) << "an animation frame repeats its predecessor";
            EXPECT_EQ(shown, group(program(), r.steps[i].group, set.size()));
            previous = shown;
            if (milliseconds == 0) {
                // A held frame must be the last one listed. In set 1, sequence 2 the 0 comes at i
                // = 3, and 3 + 1 equals the four steps.
                EXPECT_EQ(i + 1, r.steps.size()) << "the animation stopped early";
                break;
            }
            // The remainder wraps the loop: after frame 3 of 4, (3 + 1) % 4 is frame 0.
            milliseconds = set.frame((set.current() + 1) % set.frames());
        }
    }
}

TEST(builtin_sets, held_frame_with_empty_entries_stays_on_frame_0)
{
    mascoticon set = mascoticon::load(iconmodule(), 1);
    set.select(0);
    // Sequence 0 of set 1 uses only its first frame, although the set has four. Asking for an
    // empty entry returns 0 and leaves both position and picture alone.
    EXPECT_EQ(set.frame(1), 0);
    EXPECT_EQ(set.current(), 0);
    EXPECT_EQ(render(set.icon(), 64), group(program(), 1, 64));
}

TEST(builtin_sets, drawn_at_the_size_asked_for)
{
    int small = GetSystemMetrics(SM_CXSMICON);
    for (int number : {1, 2}) {
        SCOPED_TRACE(number);
        mascoticon set = mascoticon::load(iconmodule(), number);
        set.select(1);
        EXPECT_EQ(width(set.icon()), set.iconsize());
        // `resize` only records the size for later loads. The picture changes with the next
        // `frame`, which is why the current frame is asked for again.
        set.resize(small);
        set.frame(set.current());
        EXPECT_EQ(width(set.icon()), small);
        EXPECT_EQ(render(set.icon(), small), group(program(), number == 1 ? 1 : 11, small));
    }
}

// A frame shown again is the picture loaded the first time; a new size loads afresh, and the
// picture shown stays usable until one at the new size replaces it.
TEST(builtin_sets, pictures_load_once_per_size)
{
    mascoticon set = mascoticon::load(iconmodule(), 1);
    set.select(1);
    HICON first = set.icon();
    // For four frames, k % 4 visits 1, 2, 3 and 0, so the loop ends on the frame it began with.
    // The same handle then shows that nothing was loaded again.
    for (int k = 1; k <= set.frames(); ++k) set.frame(k % set.frames());
    EXPECT_EQ(set.icon(), first);
    int small = GetSystemMetrics(SM_CXSMICON);
    set.resize(small);
    EXPECT_EQ(set.icon(), first);
    EXPECT_EQ(width(first), 64);
    // From here on `first` serves only as a value to compare with, since its picture has been
    // replaced.
    set.frame(0);
    EXPECT_NE(set.icon(), first);
    EXPECT_EQ(width(set.icon()), small);
    EXPECT_EQ(render(set.icon(), small), group(program(), 1, small));
}

// More pictures than a set keeps loaded: each frame still shows its own group, however
// often the sequence comes round.
TEST(sets_of_many_pictures, every_frame_shows_its_group)
{
    // The file lies one folder above the program's, out of reach of `iconlist::build`, whose test
    // counts its entries exactly. `folder` gives an absolute path, so `load` does not put the
    // program's folder in front again.
    iconmodule module = iconmodule::load(iconmodule::folder() + "\\..\\manyframes.dll");
    ASSERT_NE(module.handle(), nullptr);
    mascoticon set = mascoticon::load(module, 1);
    ASSERT_EQ(set.frames(), 20);
    int milliseconds = set.select(1);
    // 60 steps go round the 20 frames three times. Frame f shows group f + 1, so step 20 is back
    // at frame 0 and group 1.
    for (int step = 0; step < 3 * set.frames(); ++step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(milliseconds, 100);
        EXPECT_EQ(set.current(), step % set.frames());
        EXPECT_EQ(render(set.icon(), 32), group(module.handle(), set.current() + 1, 32));
        milliseconds = set.frame((set.current() + 1) % set.frames());
    }
}

TEST(set_validity, malformed_tables_are_refused)
{
    iconmodule module = iconmodule::load("badsets.dll");
    ASSERT_NE(module.handle(), nullptr);
    // Malformed tables must throw a runtime_error with a fixed text, system failures a
    // win32::error. Number 0x10001 cut to 16 bits would be 1, whose table is malformed here, so a
    // wrap would show up as the wrong kind of error.
    struct row {
        int number;
        bool invalid; // else a system error
    } rows[] = {
        {1, true},                     // one byte
        {2, true},                     // odd header size
        {3, true},                     // header size below 8
        {4, true},                     // header size beyond the table
        {5, true},                     // no frames
        {6, true},                     // 4 frames announced, one sequence present
        {11, true},                    // two bytes short of the last sequence
        {7, false},                    // a missing icon group
        {50, false},                   // no such set
        {0, false},  {0x10001, false}, // would wrap round to set 1
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.number);
        try {
            mascoticon::load(module, r.number);
            ADD_FAILURE() << "loaded";
        } catch (const win32::error&) {
            // This handler stands first, so a win32::error never reaches the one for runtime_error
            // below.
            EXPECT_FALSE(r.invalid);
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(r.invalid);
            EXPECT_STREQ(e.what(), "Invalid icon resource.");
        }
    }
}

TEST(set_validity, missing_file_loads_no_set)
{
    iconmodule module = iconmodule::load("missing.dll");
    EXPECT_EQ(module.handle(), nullptr);
    // `load` itself does not throw for a missing file. The failure surfaces only when a set is
    // asked of the module.
    EXPECT_THROW(mascoticon::load(module, 1), win32::error);
    recorder sink;
    iconmodule::enumerate(module, sink);
    EXPECT_TRUE(sink.numbers.empty());
}

TEST(set_validity, groups_after_a_held_frame_are_not_needed)
{
    // The temporary module is gone after this statement. The set holds its own reference, which
    // keeps the file mapped for the calls below.
    mascoticon set = mascoticon::load(iconmodule::load("badsets.dll"), 8);
    EXPECT_EQ(set.iconsize(), 24);
    set.select(0);
    HICON shown = set.icon();
    ASSERT_NE(shown, nullptr);
    // Frame 1 shows group 99, which does not exist: the picture stays.
    EXPECT_EQ(set.frame(1), 0);
    EXPECT_EQ(set.icon(), shown);
}

TEST(set_validity, missing_default_icon_shows_nothing)
{
    mascoticon set = mascoticon::load(iconmodule::load("badsets.dll"), 9);
    // The default icon's group is missing, yet `frame` does not throw. The set stays usable, and a
    // sequence whose group exists still shows its picture.
    EXPECT_EQ(set.frame(0), 0);
    EXPECT_EQ(set.icon(), nullptr);
    set.select(2);
    EXPECT_NE(set.icon(), nullptr);
}

TEST(enumeration, valid_sets_in_system_order)
{
    recorder own;
    iconmodule::enumerate(iconmodule(), own);
    EXPECT_EQ(own.numbers, (std::vector<int>{1, 2}));

    // Malformed sets never reach the sink; the text-named one is skipped.
    recorder bad;
    iconmodule::enumerate(iconmodule::load("badsets.dll"), bad);
    EXPECT_EQ(bad.numbers, (std::vector<int>{8, 9}));

    recorder refusing;
    refusing.fail = true;
    iconmodule::enumerate(iconmodule::load("badsets.dll"), refusing);
    // Both numbers appear although the sink threw on set 8: each set has its own try block in
    // `enumerate`, so one refusal does not end the loop.
    EXPECT_EQ(refusing.numbers, (std::vector<int>{8, 9}));
}

TEST(enumeration, modules_are_taken_from_the_program_folder)
{
    std::string absolute = iconmodule::folder() + "\\goodset.dll";
    for (const std::string& path : {std::string("goodset.dll"), absolute}) {
        SCOPED_TRACE(path);
        recorder sink;
        iconmodule::enumerate(iconmodule::load(path), sink);
        EXPECT_EQ(sink.numbers, (std::vector<int>{1}));
    }
}

TEST(iconlist, program_sets_then_dlls_then_icon_files)
{
    iconlist list;
    list.build();
    std::vector<std::string> specs;
    for (const iconspec& entry : list) specs.push_back(entry.spec);
    // Two sets of the program, three from DLLs and one from an icon file. It must be an assertion,
    // as the lines below index up to entry 5.
    ASSERT_EQ(specs.size(), 6u);
    EXPECT_EQ(specs[0], "");
    EXPECT_EQ(specs[1], "2");
    // The system lists a folder's files in no promised order.
    EXPECT_EQ(std::set<std::string>(specs.begin() + 2, specs.begin() + 5),
              (std::set<std::string>{"1,goodset.dll", "8,badsets.dll", "1,trapset.dll"}));
    // plain.ico and the folder named folder.dll add nothing. Set 9 of badsets.dll is absent too:
    // `enumerate` delivers it, but it has no default picture to preview.
    EXPECT_EQ(specs[5], "1,copied.ico");

    // Each preview at the set's icon size, at most 64.
    const std::map<std::string, int> sizes{{"", 64},
                                           {"2", 48},
                                           {"1,goodset.dll", 32},
                                           {"8,badsets.dll", 24},
                                           {"1,trapset.dll", 48},
                                           {"1,copied.ico", 32}};
    for (const iconspec& entry : list) {
        SCOPED_TRACE(entry.spec);
        // `at` throws for a name that is not in the map, so an unexpected entry cannot pass
        // unnoticed.
        EXPECT_EQ(entry.size, sizes.at(entry.spec));
        EXPECT_EQ(width(entry.icon.get()), entry.size);
    }
}

TEST(iconspec, preview_of_a_named_set)
{
    // LoadIcon returns a shared system icon that must not be destroyed, so the owner gets a copy.
    win32::icon question(CopyIcon(LoadIconA(nullptr, IDI_QUESTION)));
    int standard = width(question.get());
    // `size` is the set's own icon size, `width` that of the picture. The program's set 1 with
    // `largest` 32 keeps size 64 but has a picture 32 wide, and `largest` 0 sets no limit.
    struct row {
        const char* spec;
        int largest, size, width; // width -1: the question mark
    } rows[] = {
        {"", 64, 64, 64},
        {"", 32, 64, 32},
        {"", 0, 64, 64},
        {"2", 100, 48, 48},
        {"1,goodset.dll", 64, 32, 32},
        {"8, badsets.dll ", 16, 24, 16},
        {"7,badsets.dll", 64, 64, -1},
        {"9,badsets.dll", 64, 64, -1},
        {"1,missing.dll", 64, 64, -1},
        {"3", 64, 64, -1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.spec);
        iconspec preview(r.spec, r.largest);
        // The name is kept exactly as given, even with the spaces around the file name that
        // loading ignores.
        EXPECT_EQ(preview.spec, r.spec);
        EXPECT_EQ(preview.size, r.size);
        ASSERT_NE(preview.icon.get(), nullptr);
        if (r.width > 0) {
            EXPECT_EQ(width(preview.icon.get()), r.width);
        } else {
            // The fallback has a handle of its own, so only the drawn pixels can tell that it is
            // the question mark.
            EXPECT_EQ(render(preview.icon.get(), standard), render(question.get(), standard));
        }
    }
}

TEST(iconsetting, the_chosen_set_or_set_1)
{
    std::string absolute = iconmodule::folder() + "\\goodset.dll";
    // The set's name starts at the third field: "64,0,2" means set 2, whose size of 48 comes from
    // its table and not from the 64 in front. Values that name no loadable set give set 1 and thus
    // 64.
    struct row {
        std::string value;
        int iconsize;
    } rows[] = {
        {"", 64},
        {"64,0", 64},
        {"64,0,2", 48},
        {",,2", 48},
        {"32,10,1,goodset.dll", 32},
        {"32,10,1," + absolute, 32},
        {"0,0,8 , badsets.dll ", 24},
        {"0,0,3", 64},             // no such set in the program
        {"0,0,7,badsets.dll", 64}, // malformed
        {"0,0,1,missing.dll", 64}, // no such file
        {"0,0,1,plain.ico", 64},   // an icon file holds no sets
    };
    setting::memory repository;
    // Puts the in-memory settings in place for this test and keeps the former repository for
    // restoring.
    setting::repository* previous = setting::use(&repository);
    for (const row& r : rows) {
        SCOPED_TRACE(r.value);
        setting::preferences()->write("icon", r.value);
        mascoticon set = loadiconsetting();
        EXPECT_EQ(set.iconsize(), r.iconsize);
        EXPECT_EQ(set.sequence(), -1);
    }
    // Must run before `repository` goes out of scope, or the settings would keep a pointer to a
    // dead object. The loop therefore uses EXPECT checks, since a failing ASSERT would return
    // before this line.
    setting::use(previous);
}
