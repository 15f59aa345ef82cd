#include <windows.h>

#include <string>

#include "text/text.h"

bool text::leadbyte(unsigned char byte)
{
    return IsDBCSLeadByte(byte);
}

// When the system cannot expand at all, the text is used as written, which is what an
// undefined variable gives too.
std::string expand_env(std::string_view text)
{
    std::string source(text);
    std::string buffer(source.size() + 1, '\0');
    DWORD needed = ExpandEnvironmentStringsA(source.c_str(), buffer.data(), buffer.size());
    if (needed > buffer.size()) {
        buffer.assign(needed, '\0');
        needed = ExpandEnvironmentStringsA(source.c_str(), buffer.data(), buffer.size());
    }
    if (needed == 0 || needed > buffer.size()) return source;
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
}
