/*
 * Checks that the key structs turn stored text into fields, and fields back into the expected
 * text. A test fills a section of an in-memory repository with raw strings, has them read and
 * compares the fields, or it sets fields, calls write and compares the stored pairs. Each table
 * row makes its own repository, so no key leaks into the next row. Section handles opened on one
 * repository share their data, which lets a test write through one and inspect through another.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "setting/mailboxkeys.h"
#include "setting/mascotkeys.h"
#include "setting/preferencekeys.h"
#include "setting/test_environment.h"
#include "setting/test_memory.h"

namespace {
using values = std::vector<std::pair<std::string, std::string>>;

// Adds the pairs to whatever the section already holds and does not clear it. A second call on the
// same repository layers new values over the old ones, and a call with no pairs just opens the
// section; the OAuth test relies on both.
std::unique_ptr<setting::storage> section_of(setting::memory& repository, values const& given)
{
    auto section = repository.storage("section");
    for (auto const& [key, value] : given) section->write(key, value);
    return section;
}

// Reads through a handle of its own, so it shows what reached the repository. The pairs are
// compared as a vector, so a test that uses this also fixes the order of the stored keys.
values stored(setting::memory& repository)
{
    return repository.storage("section")->values();
}

// The password functions stand in for the protected form: they tag what passes through.
std::string read_tagged(setting::storage& section, setting::_str key)
{
    // The tag proves which way the value came: a stored "pw" must arrive as "read:pw", and a bare
    // "pw" would mean that the key was read directly.
    return "read:" + section.read(key);
}

void write_tagged(setting::storage& section, setting::_str key, std::string_view password)
{
    section.write(key, "written:" + std::string(password));
}
} // namespace

// Numbers follow C notation, so "017" is octal 15 and "0x10" is 16. Fields are taken by position:
// "5,1,40" gives time 5, show 1 and transparency 40, while "20" alone sets the balloon time and
// leaves its 3 lines.
TEST(preferencekeys, reads_each_field_or_keeps_its_default)
{
    struct row {
        values given;
        int delay, summary_time, summary_show, summary_transparency, balloon_time, lines;
    } const rows[] = {
        {{}, 0, 3, 0, 0, 10, 3},
        {{{"delay", "017"}, {"summary", "5,1,40"}, {"balloon", "0x10,2"}}, 15, 5, 1, 40, 16, 2},
        // Empty or missing fields keep the default; spaces around a field do not count.
        {{{"summary", " , 2 ,"}, {"balloon", ",7"}}, 0, 3, 2, 0, 10, 7},
        {{{"balloon", "20"}}, 0, 3, 0, 0, 20, 3},
        {{{"balloon", "20, "}}, 0, 3, 0, 0, 20, 3},
        // A written 0 is the user's choice, not a missing value.
        {{{"balloon", "10,0"}}, 0, 3, 0, 0, 10, 0},
        // A field that is not a number reads as 0, not as the default.
        {{{"delay", "soon"}, {"summary", "x,y,z"}, {"balloon", "-,x"}}, 0, 0, 0, 0, 0, 0},
    };
    for (auto const& r : rows) {
        setting::memory repository;
        auto keys = setting::preferencekeys::read(*section_of(repository, r.given));
        // front() needs at least one pair, so the row without any gets a fixed label.
        SCOPED_TRACE(r.given.empty() ? "(empty)" : r.given.front().second);
        EXPECT_EQ(keys.delay, r.delay);
        EXPECT_EQ(keys.summary_time, r.summary_time);
        EXPECT_EQ(keys.summary_show, r.summary_show);
        EXPECT_EQ(keys.summary_transparency, r.summary_transparency);
        EXPECT_EQ(keys.balloon_time, r.balloon_time);
        EXPECT_EQ(keys.balloon_lines, r.lines);
    }
}

// The icon value holds size, transparency, number and module. The module takes the whole rest, so
// the comma in "a, b.dll" does not split it. icon_set is the text of number and module together:
// empty when neither is given, and with a leading comma when only the module is, as in
// ",mine.dll", where the number stays at its default 1.
TEST(preferencekeys, reads_the_icon_for_the_mascot_the_set_loader_and_the_dialog)
{
    set_variable("NURVO_KEYS_DIR", "C:\\sets");
    struct row {
        const char* icon;
        const char* size;
        // No value means that the size was left out, which differs from 0: "0" and the non-number
        // "big" both give 0.
        std::optional<int> pixels;
        int transparency, number;
        const char* module;
        const char* set;
    } const rows[] = {
        {"", "", std::nullopt, 0, 1, "", ""},
        {"48,20,2,%NURVO_KEYS_DIR%\\a, b.dll", "48", 48, 20, 2, "C:\\sets\\a, b.dll",
         "2,C:\\sets\\a, b.dll"},
        {",30", "", std::nullopt, 30, 1, "", ""},
        {"0", "0", 0, 0, 1, "", ""},
        {"big,,3", "big", 0, 0, 3, "", "3"},
        // The size keeps its text; as a number it reads like every integer (octal here).
        {" 064 ,5", "064", 52, 5, 1, "", ""},
        {"32,0,,mine.dll", "32", 32, 0, 1, "mine.dll", ",mine.dll"},
    };
    for (auto const& r : rows) {
        setting::memory repository;
        auto keys = setting::preferencekeys::read(*section_of(repository, {{"icon", r.icon}}));
        SCOPED_TRACE(r.icon);
        EXPECT_EQ(keys.icon_size, r.size);
        EXPECT_EQ(keys.icon_pixels(), r.pixels);
        EXPECT_EQ(keys.icon_transparency, r.transparency);
        EXPECT_EQ(keys.icon_number, r.number);
        EXPECT_EQ(keys.icon_module, r.module);
        EXPECT_EQ(keys.icon_set, r.set);
    }
}

// An empty set adds no trailing comma, so an empty size with transparency 25 becomes ",25", while
// size "64" with set "2,icons.dll" becomes "64,25,2,icons.dll". Show is stored as a flag: the 7 is
// written as 1 and comes back as 1.
TEST(preferencekeys, writes_what_it_reads_back)
{
    struct row {
        const char* size;
        const char* set;
        int show;
        const char* icon;
        const char* summary;
    } const rows[] = {
        {"", "", 0, ",25", "4,0,50"},
        {"64", "2,icons.dll", 1, "64,25,2,icons.dll", "4,1,50"},
        {"0", "3", 7, "0,25,3", "4,1,50"},
        // The size as typed, not as read.
        {"064", "", 0, "064,25", "4,0,50"},
    };
    for (auto const& r : rows) {
        setting::memory repository;
        setting::preferencekeys keys;
        keys.delay = 9;
        keys.summary_time = 4;
        keys.summary_show = r.show;
        keys.summary_transparency = 50;
        keys.balloon_time = 0;
        keys.balloon_lines = 3;
        keys.icon_size = r.size;
        keys.icon_transparency = 25;
        keys.icon_set = r.set;
        auto section = section_of(repository, {});
        keys.write(*section);
        EXPECT_EQ(
            stored(repository),
            (values{{"icon", r.icon}, {"balloon", "0,3"}, {"summary", r.summary}, {"delay", "9"}}));
        auto back = setting::preferencekeys::read(*section);
        EXPECT_EQ(back.icon_size, r.size);
        EXPECT_EQ(back.icon_set, r.set);
        EXPECT_EQ(back.summary_show, r.show ? 1 : 0);
        EXPECT_EQ(back.balloon_time, 0);
        EXPECT_EQ(back.delay, 9);

        // The stored text came from these same values, so writing them again must leave the write
        // count alone.
        int before = repository.writes();
        back.write(*section);
        EXPECT_EQ(repository.writes(), before) << "an unchanged value is written again";
    }
}

// In "10,,30" the empty second field leaves top without a value, and 30 still lands in width. Text
// that is no number counts as given: "x,5" makes left 0, not missing.
TEST(mascotkeys, reads_the_place_field_by_field)
{
    struct row {
        values given;
        std::optional<int> left, top, width, height;
        int topmost, tray;
        bool saved;
    } const rows[] = {
        {{}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0, 0, false},
        {{{"position", "10,-20,1920,1080,1"}, {"tray", "1"}}, 10, -20, 1920, 1080, 1, 1, true},
        {{{"position", "10,,30"}, {"tray", "0"}}, 10, std::nullopt, 30, std::nullopt, 0, 0, true},
        // Any text in "tray", even one that is no number, tells that it was written.
        {{{"tray", "no"}}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0, 0, true},
        {{{"position", "x,5"}}, 0, 5, std::nullopt, std::nullopt, 0, 0, false},
    };
    for (auto const& r : rows) {
        setting::memory repository;
        auto keys = setting::mascotkeys::read(*section_of(repository, r.given));
        EXPECT_EQ(keys.left, r.left);
        EXPECT_EQ(keys.top, r.top);
        EXPECT_EQ(keys.width, r.width);
        EXPECT_EQ(keys.height, r.height);
        EXPECT_EQ(keys.topmost, r.topmost);
        EXPECT_EQ(keys.tray, r.tray);
        EXPECT_EQ(keys.tray_saved, r.saved);
    }
}

// Both flags start with a value other than 0 or 1 to show that they are stored as 1: topmost 2
// ends the position as "-5,7,800,600,1", and tray 3 becomes "1".
TEST(mascotkeys, writes_what_it_reads_back)
{
    setting::memory repository;
    setting::mascotkeys keys;
    keys.left = -5;
    keys.top = 7;
    keys.width = 800;
    keys.height = 600;
    keys.topmost = 2;
    keys.tray = 3;
    auto section = section_of(repository, {});
    keys.write(*section);
    EXPECT_EQ(stored(repository), (values{{"position", "-5,7,800,600,1"}, {"tray", "1"}}));
    auto back = setting::mascotkeys::read(*section);
    EXPECT_EQ(back.left, -5);
    EXPECT_EQ(back.height, 600);
    EXPECT_EQ(back.topmost, 1);
    EXPECT_EQ(back.tray, 1);
    // The struct that was written had this false, so true can only come from the stored key.
    EXPECT_TRUE(back.tray_saved);
}

// A missing or empty field keeps its default, while text that is no number reads as 0. So period
// ",0" keeps 15 minutes but sets immediately to 0, and "often" gives 0 minutes with immediately
// still 1, its field being absent.
TEST(mailboxkeys, reads_each_key_or_keeps_its_default)
{
    set_variable("NURVO_KEYS_SOUND", "ding");
    struct row {
        values given;
        int ip, verify;
        long long minutes;
        int immediately;
        const char* played;
        const char* edited_sound;
        const char* mailer;
        bool upgraded;
    } const rows[] = {
        {{}, 0, 3, 15, 1, "", "", "", false},
        {{{"ip", "6"}, {"verify", "0"}, {"period", "5,0"}, {"tls", "1"}},
         6,
         0,
         5,
         0,
         "",
         "",
         "",
         true},
        {{{"period", ",0"}, {"verify", ""}, {"tls", "0"}}, 0, 3, 15, 0, "", "", "", false},
        {{{"ip", "five"}, {"verify", "high"}, {"period", "often"}, {"tls", "yes"}},
         0,
         0,
         0,
         1,
         "",
         "",
         "",
         false},
        // The engine plays the sound as written, spaces and all; the dialog edits it
        // trimmed. Both expand it.
        {{{"sound", " %NURVO_KEYS_SOUND%.wav "}, {"mua", " mail.exe -a,b "}},
         0,
         3,
         15,
         1,
         " ding.wav ",
         "ding.wav",
         "mail.exe -a,b",
         false},
    };
    for (auto const& r : rows) {
        setting::memory repository;
        auto section = section_of(repository, r.given);
        section->write("uri", "imap://a@b/");
        section->write("passwd", "pw");
        auto keys = setting::mailboxkeys::read(*section, read_tagged);
        EXPECT_EQ(keys.uri, "imap://a@b/");
        EXPECT_EQ(keys.password, "read:pw");
        EXPECT_EQ(keys.ip, r.ip);
        EXPECT_EQ(keys.verify, r.verify);
        EXPECT_EQ(keys.minutes, r.minutes);
        EXPECT_EQ(keys.immediately, r.immediately);
        EXPECT_EQ(keys.played_sound(), r.played);
        EXPECT_EQ(setting::mailboxkeys::whole(keys.sound), r.edited_sound);
        EXPECT_EQ(setting::mailboxkeys::whole(keys.mua), r.mailer);
        EXPECT_EQ(setting::mailboxkeys::mailer(*section), r.mailer);
        EXPECT_EQ(keys.upgraded(), r.upgraded);
    }
}

// The period is written even at its default 15, and 0 minutes is a value like any other. Its
// second field appears only when immediately is 0, as in "4000000000,0"; that number is beyond a
// 32-bit int, so the row also shows that minutes are written from the wider type.
TEST(mailboxkeys, writes_a_new_section_in_order_and_erases_what_is_unset)
{
    struct row {
        int ip, verify;
        long long minutes;
        int immediately;
        const char* tls;
        const char* sound;
        values expected;
    } const rows[] = {
        {0, 3, 15, 1, "", "", {{"uri", "pop://u@h/"}, {"passwd", "written:pw"}, {"period", "15"}}},
        {4,
         0,
         4000000000LL,
         0,
         "1",
         "beep",
         {{"uri", "pop://u@h/"},
          {"tls", "1"},
          {"passwd", "written:pw"},
          {"ip", "4"},
          {"verify", "0"},
          {"period", "4000000000,0"},
          {"sound", "beep"},
          {"mua", "mail.exe"}}},
        {6,
         2,
         0,
         1,
         "",
         "",
         {{"uri", "pop://u@h/"},
          {"passwd", "written:pw"},
          {"ip", "6"},
          {"verify", "2"},
          {"period", "0"}}},
        // A level outside 0 to 2, such as no choice at all, leaves the default 3.
        {5, -1, 1, 1, "", "", {{"uri", "pop://u@h/"}, {"passwd", "written:pw"}, {"period", "1"}}},
    };
    for (auto const& r : rows) {
        setting::memory repository;
        setting::mailboxkeys keys;
        keys.uri = "pop://u@h/";
        keys.password = "pw";
        keys.ip = r.ip;
        keys.verify = r.verify;
        keys.minutes = r.minutes;
        keys.immediately = r.immediately;
        keys.tls = r.tls;
        keys.sound = r.sound;
        // The sound column drives the mailer too: an empty sound tests both keys unset, any other
        // tests both set.
        keys.mua = *r.sound ? "mail.exe" : "";
        keys.write(*section_of(repository, {}), write_tagged);
        EXPECT_EQ(stored(repository), r.expected);
    }
}

// Apart from uri the fields keep their defaults, so ip 0, verify 3 and the empty texts each have
// to remove an old key. An overwritten key keeps its place, a key the struct does not know is
// untouched, and the new period goes last.
TEST(mailboxkeys, erases_keys_that_went_unset_and_keeps_the_others)
{
    setting::memory repository;
    auto section = section_of(repository, {{"uri", "imap://old/"},
                                           {"tls", "1"},
                                           {"ip", "6"},
                                           {"verify", "1"},
                                           {"sound", "s"},
                                           {"mua", "m"},
                                           {"kept", "x"}});
    setting::mailboxkeys keys;
    keys.uri = "imap://new/";
    // This password writer stores nothing, so no "passwd" is expected below.
    keys.write(*section, [](setting::storage&, setting::_str, std::string_view) {});
    EXPECT_EQ(stored(repository),
              (values{{"uri", "imap://new/"}, {"kept", "x"}, {"period", "15"}}));
}

TEST(mailboxkeys, oauth_keys_read_and_written)
{
    setting::memory repository;
    auto section = section_of(repository, {{"uri", "imap+ssl://a@imap.gmail.com/"},
                                           {"auth", "OAuth2"},
                                           {"token", "rt"},
                                           {"oauth-client", "id"},
                                           {"oauth-scope", "mail"}});
    auto keys = setting::mailboxkeys::read(*section, read_tagged);
    EXPECT_TRUE(keys.oauth2);
    EXPECT_EQ(keys.token, "read:rt");
    EXPECT_EQ(keys.oauth_client, "id");
    EXPECT_EQ(keys.oauth_scope, "mail");
    EXPECT_TRUE(keys.oauth_authorize.empty());
    for (auto const* other : {"password", "", "oauth"}) {
        // This is the same section again, with the token and client from above still in it, so
        // "auth" alone must decide.
        auto plain = section_of(repository, {{"auth", other}});
        EXPECT_FALSE(setting::mailboxkeys::read(*plain, read_tagged).oauth2) << other;
    }

    setting::memory written;
    keys.token = "new";
    keys.oauth_scope.clear();
    keys.write(*section_of(written, {{"oauth-scope", "old"}}), write_tagged);
    auto const all = stored(written);
    // Tells a key that is absent from one stored empty; read gives an empty string for an erased
    // key, so it could not.
    auto value = [&](std::string const& key) -> std::optional<std::string> {
        for (auto const& [k, v] : all)
            if (k == key) return v;
        return std::nullopt;
    };
    // "OAuth2" was read without regard to case and is written in one fixed spelling.
    EXPECT_EQ(value("auth"), "oauth2");
    EXPECT_EQ(value("token"), "written:new");
    EXPECT_EQ(value("oauth-client"), "id");
    EXPECT_EQ(value("oauth-scope"), std::nullopt);

    keys.oauth2 = false;
    keys.token.clear();
    // Opens the section just written, so its "auth" and "token" are there to be erased.
    auto back = section_of(written, {});
    keys.write(*back, write_tagged);
    EXPECT_EQ(back->read("auth"), "");
    EXPECT_EQ(back->read("token"), "");
}
