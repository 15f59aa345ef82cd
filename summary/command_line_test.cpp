/*
 * Runs the command line split over a table of lines, each with the program and the arguments it
 * must yield.
 */
#include <gtest/gtest.h>

#include "summary/command_line.h"

TEST(split_command, program_up_to_the_first_unquoted_space)
{
    // A tab does not end the program, though it is skipped once a space has ended it. A quote that
    // is never closed takes the rest of the line into the program.
    struct {
        const char* line;
        const char* program;
        const char* arguments;
    } cases[] = {
        {"", "", ""},
        {"mutt", "mutt", ""},
        {"mutt -f inbox", "mutt", "-f inbox"},
        {R"("C:\Program Files\Mail\mail.exe" /profile "a b")",
         R"("C:\Program Files\Mail\mail.exe")", R"(/profile "a b")"},
        {R"(C:\Program Files\mail.exe)", R"(C:\Program)", R"(Files\mail.exe)"},
        {"mail.exe  \t -x ", "mail.exe", "-x "},
        {"mail.exe ", "mail.exe", ""},
        {"mail.exe \t ", "mail.exe", ""},
        {"mail.exe\t-x", "mail.exe\t-x", ""},
        {R"("never closed -x)", R"("never closed -x)", ""},
        {R"(a"b c"d e)", R"(a"b c"d)", "e"},
        {" leading", "", "leading"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto split = listing::split_command(c.line);
        EXPECT_EQ(split.program, c.program);
        EXPECT_EQ(split.arguments, c.arguments);
    }
}
