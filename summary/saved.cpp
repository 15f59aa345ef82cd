/*
 * Turns the summary window's settings text into typed values and back. Sort, widths and window
 * edges are read through a tuple that hands out its fields from left to right, so the order of the
 * get calls decides which value each field becomes. On the way back the sort and the widths are
 * compared with the stored text first, while the window is written at each call.
 */
#include "summary/saved.h"

#include "setting/mailboxkeys.h"
#include "setting/preferencekeys.h"
#include "setting/tuple.h"
#include "summary/fields.h"
#include "summary/placement.h"

namespace listing {
preferences read_preferences(const setting::storage& storage)
{
    auto keys = setting::preferencekeys::read(storage);
    return {keys.summary_time, keys.summary_transparency};
}

order read_order(const setting::storage& storage)
{
    setting::tuple t = setting::read_tuple(storage, "sort");
    // Both are read only after get has filled them; a field it cannot give leaves the optional
    // empty, and the order keeps its default.
    int column, direction;
    std::optional<int> c, d;
    if (t.get(column)) c = column;
    if (t.get(direction)) d = direction;
    return order::saved(c, d);
}

std::vector<int> read_widths(const setting::storage& storage, int count)
{
    setting::tuple t = setting::read_tuple(storage, "columns");
    std::vector<int> widths;
    // The count is checked before get, so no field is taken beyond it. The first empty field ends
    // the loop, because later widths would otherwise slide into the wrong columns: "100,,50" gives
    // just 100.
    for (int width; static_cast<int>(widths.size()) < count && t.get(width);)
        widths.push_back(width);
    return widths;
}

std::array<std::optional<int>, 4> read_window(const setting::storage& storage)
{
    setting::tuple t = setting::read_tuple(storage, "window");
    std::array<std::optional<int>, 4> edges;
    // A missing edge does not end this loop: ",,3,4" leaves left and top empty and still fills
    // right and bottom.
    for (auto& edge : edges)
        if (int value; t.get(value)) edge = value;
    return edges;
}

void save_layout(setting::storage& storage, const order& sort, std::span<const int> widths)
{
    if (std::string columns = fields(widths); columns != storage.read("columns"))
        storage.write("columns", columns);
    if (std::string text = sort.text(); text != storage.read("sort")) storage.write("sort", text);
}

void save_window(setting::storage& storage, const rectangle& window)
{
    storage.write("window", text(window));
}

std::string read_mailer(const setting::storage& storage)
{
    return setting::mailboxkeys::mailer(storage);
}
} // namespace listing
