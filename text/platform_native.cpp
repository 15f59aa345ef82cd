/*
 * Lead-byte test and environment expansion for builds without Win32. The code page is one
 * process-wide atomic, which use_codepage sets and leadbyte reads afresh on each call.
 */
#include <atomic>
#include <cstdlib>
#include <string>

#include "text/codepage.h"
#include "text/text.h"

namespace {
std::atomic<unsigned> codepage{0};
}

void text::use_codepage(unsigned value)
{
    codepage = value;
}

bool text::leadbyte(unsigned char byte)
{
    if (codepage != 932) return false;
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// Like ExpandEnvironmentStrings: a reference to an undefined variable stays as written,
// closing percent sign included.
std::string expand_env(std::string_view text)
{
    std::string result;
    std::size_t at = 0;
    while (at < text.size()) {
        auto open = text.find('%', at);
        auto close = open == text.npos ? text.npos : text.find('%', open + 1);
        // An opening percent sign without a partner ends the search; the append after the loop
        // copies it with the rest.
        if (close == text.npos) break;
        result.append(text, at, open - at);
        std::string name(text.substr(open + 1, close - open - 1));
        const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
        if (value) {
            result += value;
            at = close + 1;
        } else {
            // The closing percent sign is used up as well and cannot open the next reference: with
            // X undefined, "%X%HOME%" stays whole. An empty name, "%%", also lands here.
            result.append(text.substr(open, close + 1 - open));
            at = close + 1;
        }
    }
    result.append(text.substr(at));
    return result;
}
