/*
 * Supplies the path rules through the Windows shell's string comparison. It defines the same
 * system_path_rules as the native variant, so a program links one of the two.
 */
#include <windows.h>

#include <shlwapi.h>

#include "dialogs/abbreviate.h"

#include "text/text.h"

namespace {
class win32_rules : public path_rules {
public:
    std::string expand(std::string_view reference) const override { return expand_env(reference); }
    bool lead(unsigned char byte) const override { return text::leadbyte(byte); }
    // Lengths are compared first, because StrCmpNIA looks at no more than a.size() characters and
    // would accept a longer `b`.
    bool same(std::string_view a, std::string_view b) const override
    {
        // StrCmpNIA stops at a NUL, so both sides need their own terminated copy.
        return a.size() == b.size() && StrCmpNIA(std::string(a).c_str(), std::string(b).c_str(),
                                                 static_cast<int>(a.size())) == 0;
    }
};
} // namespace

const path_rules& system_path_rules()
{
    static const win32_rules rules;
    return rules;
}
