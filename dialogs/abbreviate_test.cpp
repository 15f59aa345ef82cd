/*
 * Checks the abbreviation of paths, first with a made-up machine whose variables and lead bytes
 * each test can alter, then with the rules of the real system. The fake rules make the results
 * independent of the machine running the tests. They also expand references, so a test can verify
 * that an abbreviated text leads back to the original.
 */
#include <gtest/gtest.h>

#include "dialogs/abbreviate.h"

#include <cctype>
#include <cstdlib>
#include <map>

#ifdef _WIN32
#include <windows.h>
#else
#include "text/codepage.h"
#endif

namespace {
// A machine with the usual folders, ASCII case rules and, when asked, Shift_JIS lead bytes.
class fake_rules : public path_rules {
public:
    // Names stand without percent signs, as expand looks them up; a test may erase an entry or
    // blank its value.
    std::map<std::string, std::string> env{
        {"CommonProgramFiles", R"(C:\Program Files\Common Files)"},
        {"CommonProgramFiles(x86)", R"(C:\Program Files (x86)\Common Files)"},
        {"ProgramFiles", R"(C:\Program Files)"},
        {"ProgramFiles(x86)", R"(C:\Program Files (x86))"},
        {"USERPROFILE", R"(C:\Users\ann)"},
        {"SystemRoot", R"(C:\Windows)"},
        {"SystemDrive", "C:"},
    };
    bool shift_jis = false;

    // Expands every defined %NAME% of the text, as reading the setting does.
    std::string expand(std::string_view text) const override
    {
        std::string out;
        while (!text.empty()) {
            // Without any percent sign `open` is npos, and npos + 1 wraps to 0; the second search
            // then fails too and the rest is copied as it is. A lone percent sign ends the loop
            // the same way.
            auto open = text.find('%'), close = text.find('%', open + 1);
            if (close == std::string_view::npos) break;
            auto name = env.find(std::string(text.substr(open + 1, close - open - 1)));
            out += text.substr(0, open);
            // An unknown name keeps its percent signs, which is how an undefined variable comes
            // back as its own reference.
            out += name == env.end() ? text.substr(open, close - open + 1) : name->second;
            text.remove_prefix(close + 1);
        }
        return out.append(text);
    }
    bool lead(unsigned char byte) const override
    {
        return shift_jis && ((byte >= 0x81 && byte <= 0x9f) || (byte >= 0xe0 && byte <= 0xfc));
    }
    bool same(std::string_view a, std::string_view b) const override
    {
        // Also keeps the loop below from reading past the end of `b`.
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(a[i])) !=
                std::tolower(static_cast<unsigned char>(b[i])))
                return false;
        return true;
    }
};
} // namespace

// Matches are made on text, not on whole folder names: "C:\Users\anne" becomes "%USERPROFILE%e",
// which still expands correctly. Two cases cannot be restored: one differs from the folder value
// in case, the other held a reference from the start, which expands to the folder.
TEST(abbreviate_path, folder_values_become_references)
{
    fake_rules rules;
    struct {
        const char* text;
        const char* abbreviated;
        bool restores; // expanding gives the text back byte for byte
    } cases[] = {
        {"", "", true},
        {R"(D:\Sounds\x.wav)", R"(D:\Sounds\x.wav)", true},
        {R"(C:\Program Files\Common Files\x.wav)", R"(%CommonProgramFiles%\x.wav)", true},
        // The shorter ProgramFiles is applied first and is a prefix of ProgramFiles(x86).
        {R"(C:\Program Files (x86)\Mail\mail.exe)", R"(%ProgramFiles% (x86)\Mail\mail.exe)", true},
        {R"(C:\Users\anne\x.wav)", R"(%USERPROFILE%e\x.wav)", true},
        {R"(c:\windows\media\X.wav)", R"(%SystemRoot%\media\X.wav)", false},
        {R"(C:\WindowsApps\x.wav)", R"(%SystemRoot%Apps\x.wav)", true},
        {R"(C:\x.wav)", R"(%SystemDrive%\x.wav)", true},
        {R"("C:\Program Files\Mail\mail.exe" -a "C:\Program Files\Mail\a.txt")",
         R"("%ProgramFiles%\Mail\mail.exe" -a "%ProgramFiles%\Mail\a.txt")", true},
        {R"(%SystemRoot%\x.wav)", R"(%SystemRoot%\x.wav)", false},
        {"C:C:", "%SystemDrive%%SystemDrive%", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string abbreviated = abbreviate_path(c.text, rules);
        EXPECT_EQ(abbreviated, c.abbreviated);
        if (c.restores) {
            EXPECT_EQ(rules.expand(abbreviated), c.text);
        }
    }
}

TEST(abbreviate_path, undefined_or_empty_variables_are_skipped)
{
    fake_rules rules;
    rules.env.erase("SystemRoot");
    rules.env["USERPROFILE"] = "";
    // The undefined SystemRoot expands to itself and is not found in the path, so the later
    // SystemDrive takes the "C:".
    EXPECT_EQ(abbreviate_path(R"(C:\Windows\x.wav)", rules), R"(%SystemDrive%\Windows\x.wav)");
    EXPECT_EQ(abbreviate_path(R"(C:\Users\ann\x.wav)", rules), R"(%SystemDrive%\Users\ann\x.wav)");
    // Here the undefined reference does occur in the text and is replaced by itself.
    EXPECT_EQ(abbreviate_path(R"(%SystemRoot%\x.wav)", rules), R"(%SystemRoot%\x.wav)");
}

// Turns on the Shift_JIS lead bytes, without which the "C" after 0x83 would pass for a drive
// letter. The scan goes from 0 straight to 2, the colon, and finds no match.
TEST(abbreviate_path, never_matches_from_a_second_byte)
{
    fake_rules rules;
    rules.shift_jis = true;
    // 0x83 0x43 is one character whose second byte is "C".
    EXPECT_EQ(abbreviate_path("\x83"
                              R"(C:\Users\ann\x)",
                              rules),
              "\x83"
              R"(C:\Users\ann\x)");
    // The same character followed by a real drive: the skip ends at 2, exactly where "C:" begins.
    EXPECT_EQ(abbreviate_path("\x83\x43"
                              R"(C:\x)",
                              rules),
              "\x83\x43"
              R"(%SystemDrive%\x)");
    // "\x83\x5c" ends in a backslash byte but is one character of a folder name.
    rules.env["USERPROFILE"] = "C:\\Users\\\x83\x5c";
    // The match covers the whole 11-byte value, including the 0x5c that belongs to the character;
    // the separator after it stays.
    EXPECT_EQ(abbreviate_path("C:\\Users\\\x83\x5c\\x.wav", rules), R"(%USERPROFILE%\x.wav)");
}

namespace {
void set_variable(const char* name, const char* value)
{
#ifdef _WIN32
    SetEnvironmentVariableA(name, value);
#else
    setenv(name, value, 1);
#endif
}
} // namespace

// Uses the default rules, so this covers the platform's own expansion, case folding and lead
// bytes. All seven variables are set first, because the machine's own values would change the
// results.
TEST(abbreviate_path, with_the_system_environment)
{
    set_variable("CommonProgramFiles", R"(C:\Program Files\Common Files)");
    set_variable("CommonProgramFiles(x86)", R"(C:\Program Files (x86)\Common Files)");
    set_variable("ProgramFiles", R"(C:\Program Files)");
    set_variable("ProgramFiles(x86)", R"(C:\Program Files (x86))");
    set_variable("USERPROFILE", R"(C:\Users\ann)");
    set_variable("SystemRoot", R"(C:\Windows)");
    set_variable("SystemDrive", "C:");
    // The lower-case drive and upper-case folder still match, and the quotes around the command
    // stay in place.
    EXPECT_EQ(abbreviate_path(R"("c:\PROGRAM FILES\Common Files\m.exe" C:\Users\ann\x)"),
              R"("%CommonProgramFiles%\m.exe" %USERPROFILE%\x)");
    EXPECT_EQ(abbreviate_path(R"(C:\Program Files (x86)\x)"), R"(%ProgramFiles% (x86)\x)");
    // The platform's lead bytes reach the matching: code page 932 under Wine, chosen natively.
#ifdef _WIN32
    ASSERT_EQ(GetACP(), 932u);
#else
    text::use_codepage(932);
#endif
    // The "C" is a second byte only if the platform reports 0x83 as a lead byte; otherwise the
    // user folder would be replaced here.
    EXPECT_EQ(abbreviate_path("\x83"
                              R"(C:\Users\ann\x)"),
              "\x83"
              R"(C:\Users\ann\x)");
#ifndef _WIN32
    text::use_codepage(0);
#endif
}
