/*
 * Checks the local date text and the mailer launch against the running Windows system. The date
 * cases search for fragments only, because the full text depends on the user's formats. The launch
 * cases let cmd.exe echo a tag into a scratch file and then poll for that file, since the launch
 * does not wait for the program to finish.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "summary/launch.h"
#include "summary/local_time.h"

#include <chrono>
#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>

TEST(local_time_text, local_date_and_time_without_seconds)
{
    // The test runs with TZ=UTC, so local time is UTC.
    struct {
        std::int64_t seconds;
        const char* year;
        const char* minutes;
        const char* seconds_shown;
    } cases[] = {
        {0, "1970", "00", ":00:00"},
        {86399, "1970", "59", ":59:59"},
        {1700000000, "2023", "13", ":13:20"},
        {-11644473600, "1601", "00", ":00:00"},
    };
    // The moment 1700000000 is 22:13:20, so the text must hold 2023 and 13 but not ":13:20".
    for (const auto& c : cases) {
        std::string text = local_time_text(c.seconds);
        SCOPED_TRACE(text);
        EXPECT_NE(text.find(c.year), std::string::npos);
        EXPECT_NE(text.find(c.minutes), std::string::npos);
        EXPECT_EQ(text.find(c.seconds_shown), std::string::npos);
    }
}

// The first value is one second before 1601. The last would survive the multiplication into ticks
// by itself, but not with the seconds from 1601 to 1970 added.
TEST(local_time_text, empty_outside_the_system_range)
{
    for (std::int64_t seconds :
         {std::int64_t{-11644473601}, std::numeric_limits<std::int64_t>::min(),
          std::numeric_limits<std::int64_t>::max(),
          std::numeric_limits<std::int64_t>::max() / 10000000})
        EXPECT_EQ(local_time_text(seconds), "") << seconds;
}

namespace {
// A file the launched program writes, in the Windows temporary folder.
std::string scratch_file(const char* tag)
{
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    // GetTempPathA ends the folder with a backslash, so the name follows directly. The process id
    // keeps simultaneous runs apart.
    std::string path = std::string(folder) + "nurvo-launch-" + tag + "-" +
                       std::to_string(GetCurrentProcessId()) + ".txt";
    // A file left from an earlier run would otherwise be taken for this program's output.
    DeleteFileA(path.c_str());
    return path;
}

// What the program wrote, once it exists; empty if it never appears within a minute.
std::string written(const std::string& path)
{
    for (auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
         std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        // The file can be seen before echo has finished writing; only a line break shows that the
        // line is complete, so anything less is read again.
        if (in && (text << in.rdbuf()) && text.str().find('\n') != std::string::npos) {
            // Closed first, because Windows can refuse to delete a file that is still open.
            in.close();
            DeleteFileA(path.c_str());
            return text.str();
        }
    }
    return {};
}
} // namespace

TEST(launch_command, runs_the_program_with_its_arguments)
{
    char system[MAX_PATH];
    GetSystemDirectoryA(system, MAX_PATH);
    // The quoted case keeps its quotes in the program, and the gap case has blanks that must not
    // reach the arguments.
    struct {
        const char* tag;
        std::string program;
        const char* gap;
    } cases[] = {
        {"plain", "cmd.exe", " "},
        {"quoted", std::string(1, '"').append(system).append("\\cmd.exe\""), " "},
        {"gap", "cmd.exe", "  \t "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        std::string path = scratch_file(c.tag);
        // No space stands before the redirection sign, since echo would write it into the file
        // too.
        EXPECT_TRUE(launch_command(c.program + c.gap + "/c echo " + c.tag + "> \"" + path + "\""));
        EXPECT_EQ(written(path), std::string(c.tag) + "\r\n");
    }
}

// Covers a full path and a bare name that the shell has to look up.
TEST(launch_command, refused_without_a_program)
{
    EXPECT_FALSE(launch_command(R"(Z:\nonexistent\mailer.exe -x)"));
    EXPECT_FALSE(launch_command("nurvo-no-such-mailer"));
}
