#include "summary/order.h"

#include "summary/fields.h"

namespace listing {
order order::saved(std::optional<int> column, std::optional<int> direction)
{
    order o;
    if (column) o.column = *column;
    // Only the sign counts; a hand-edited magnitude would otherwise overflow when reversed.
    if (direction) o.direction = *direction < 0 ? -1 : 1;
    return o;
}

order order::clicked(int c) const
{
    return {c, c == column ? -direction : 1};
}

std::string order::text() const
{
    return fields({column, direction});
}

int compare_texts(const std::wstring& a, const std::wstring& b, const order& sort,
                  text_compare compare)
{
    int c = compare(a, b);
    return c < 0 ? -sort.direction : c > 0 ? sort.direction : 0;
}
} // namespace listing
