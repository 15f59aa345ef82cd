/*
 * Replaces folder values by their references, one variable after another, each pass working on the
 * result of the one before.
 */
#include "dialogs/abbreviate.h"

namespace {
// "%CommonProgramFiles%" comes before "%ProgramFiles%" because its value usually contains the
// other's: the longer match has to be taken first.
const char* const references[] = {
    "%CommonProgramFiles%", "%CommonProgramFiles(x86)%",
    "%ProgramFiles%",       "%ProgramFiles(x86)%",
    "%USERPROFILE%",        "%SystemRoot%",
    "%SystemDrive%",
};

// `value` must not be empty: an empty match would never advance. With "C:C:" and the value "C:",
// matches at 0 and 2 give two references and no rest.
std::string replaced(std::string_view text, std::string_view value, std::string_view reference,
                     const path_rules& rules)
{
    std::string out;
    std::size_t pos = 0, copied = 0;
    while (text.size() - pos >= value.size()) {
        if (rules.same(text.substr(pos, value.size()), value)) {
            out.append(text, copied, pos - copied).append(reference);
            pos += value.size();
            copied = pos;
        } else {
            // Steps over both bytes of a double-byte character, but never past the end, where the
            // unsigned difference in the loop condition would wrap.
            pos += rules.lead(text[pos]) && pos + 1 < text.size() ? 2 : 1;
        }
    }
    return out.append(text, copied);
}
} // namespace

std::string abbreviate_path(std::string_view text, const path_rules& rules)
{
    std::string t(text);
    for (const char* reference : references) {
        std::string value = rules.expand(reference);
        if (!value.empty()) t = replaced(t, value, reference, rules);
    }
    return t;
}
