#include "mailbox/protocol/scheme.h"

#include <algorithm>
#include <iterator>

scheme const* scheme::find(std::string_view name)
{
    auto const row = std::find_if(std::begin(schemes), std::end(schemes),
                                  [&](scheme const& s) { return name == s.name; });
    return row == std::end(schemes) ? nullptr : row;
}
