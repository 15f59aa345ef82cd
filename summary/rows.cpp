/*
 * Keeps the rows as one vector of dates indexed by key, plus one range per mailbox that stores
 * only the key after its last row. Ranges are appended with ends that never fall, which lets a
 * binary search find a row's mailbox. Names and the mailbox sort both rely on that search.
 */
#include "summary/rows.h"

#include <algorithm>

namespace listing {
namespace {
template <typename T> int ordered(T a, T b, int direction)
{
    if (a < b) return -direction;
    if (b < a) return direction;
    return 0;
}
} // namespace

key rows::add(std::string name, std::span<const mail> mails)
{
    key first = _dates.size();
    _ranges.push_back({first + mails.size(), std::move(name)});
    for (const mail& m : mails) _dates.push_back(m.date);
    return first;
}

std::int64_t rows::date(key row) const
{
    return row < _dates.size() ? _dates[row] : -1;
}

std::optional<std::size_t> rows::mailbox(key row) const
{
    // Finds the first end greater than the key: with ends 3, 3 and 5, key 3 passes the empty
    // second mailbox and gives index 2.
    auto found = std::upper_bound(_ranges.begin(), _ranges.end(), row,
                                  [](key k, const range& r) { return k < r.end; });
    if (found == _ranges.end()) return std::nullopt;
    return found - _ranges.begin();
}

const std::string& rows::name(key row) const
{
    // Static, so that the returned reference stays valid after the call.
    static const std::string none;
    auto at = mailbox(row);
    return at ? _ranges[*at].name : none;
}

int rows::compare(key a, key b, const order& sort) const
{
    // As an unsigned number -1 is the largest value, which puts undated rows after the dated ones.
    if (sort.column == 2)
        return ordered(static_cast<std::uint64_t>(date(a)), static_cast<std::uint64_t>(date(b)),
                       sort.direction);
    // An unknown key counts as one past the last mailbox.
    auto at = mailbox(a), bt = mailbox(b);
    return ordered(at.value_or(_ranges.size()), bt.value_or(_ranges.size()), sort.direction);
}

bool keyed(int column)
{
    return column == 2 || column == 3;
}
} // namespace listing
