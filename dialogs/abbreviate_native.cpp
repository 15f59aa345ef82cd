/*
 * Supplies the path rules from the standard library and the text helpers, for builds without the
 * Windows shell functions.
 */
#include "dialogs/abbreviate.h"

#include "text/text.h"

#include <algorithm>
#include <cctype>

namespace {
class native_rules : public path_rules {
public:
    std::string expand(std::string_view reference) const override { return expand_env(reference); }
    bool lead(unsigned char byte) const override { return text::leadbyte(byte); }
    bool same(std::string_view a, std::string_view b) const override
    {
        // Given both ends, std::equal finds texts of different length unequal. The casts matter
        // because tolower is undefined for negative values.
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return std::tolower(static_cast<unsigned char>(x)) ==
                   std::tolower(static_cast<unsigned char>(y));
        });
    }
};
} // namespace

const path_rules& system_path_rules()
{
    static const native_rules rules;
    return rules;
}
