/*
 * Joins integers with commas; the list overload wraps its values in a span for the other one.
 */
#include "summary/fields.h"

#include "text/text.h"

namespace listing {
std::string fields(std::span<const int> values)
{
    std::string text;
    for (int v : values) {
        if (!text.empty()) text += ',';
        text += to_text(v);
    }
    return text;
}

std::string fields(std::initializer_list<int> values)
{
    // The list's values outlive this call, so the span stays valid.
    return fields(std::span<const int>(values.begin(), values.size()));
}
} // namespace listing
