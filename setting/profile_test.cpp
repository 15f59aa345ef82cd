#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "setting/password.h"
#include "setting/password_form.h"
#include "setting/profile.h"
#include "setting/section.h"
#include "setting/tuple.h"
#include "text/win32error.h"
#include "text/win32handle.h"

namespace {
using list = std::vector<std::string>;

// A settings file in a fresh temporary folder, published as the process-wide repository.
class profile_test : public testing::Test {
protected:
    void SetUp() override
    {
        char temp[MAX_PATH];
        ASSERT_GT(GetTempPathA(MAX_PATH, temp), 0u);
        // Process id and test name together keep runs at the same time, and tests within one run,
        // out of each other's files.
        folder = std::string(temp) + "nurvo-profile-" + std::to_string(GetCurrentProcessId()) +
                 "-" + testing::UnitTest::GetInstance()->current_test_info()->name();
        CreateDirectoryA(folder.c_str(), nullptr);
        file = folder + "\\nurvo.ini";
        // A run that broke off may have left a file under the same name; several tests count on
        // starting with none.
        DeleteFileA(file.c_str());
        profile = std::make_unique<setting::_profile>(file);
        _previous = setting::use(profile.get());
    }

    void TearDown() override
    {
        // The process-wide pointer must leave this repository before reset destroys it. The
        // destructor flushes the system's cache, so it has to run before the file is deleted, and
        // the folder can only be removed once it is empty.
        setting::use(_previous);
        profile.reset();
        DeleteFileA(file.c_str());
        RemoveDirectoryA(folder.c_str());
    }

    // Binary mode keeps CR LF as given. The argument is complete before the stream opens and
    // empties the file, so put(content()) can rewrite the file from itself; the stream closes at
    // the end of the statement.
    void put(const std::string& content) { std::ofstream(file, std::ios::binary) << content; }

    std::string content() const
    {
        // The system writes its cache out on the next write with no section.
        WritePrivateProfileStringA(nullptr, nullptr, nullptr, file.c_str());
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // The last write time in units of 100 ns, or 0 when the file's attributes cannot be read.
    // Pending writes are flushed first, as they would otherwise not show in the time.
    ULONGLONG written() const
    {
        WritePrivateProfileStringA(nullptr, nullptr, nullptr, file.c_str());
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!GetFileAttributesExA(file.c_str(), GetFileExInfoStandard, &data)) return 0;
        return ULONGLONG(data.ftLastWriteTime.dwHighDateTime) << 32 |
               data.ftLastWriteTime.dwLowDateTime;
    }

    // Moves the file's modification time a day back, so any later write shows.
    void age()
    {
        win32::handle handle(CreateFileA(file.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_NE(handle.get(), INVALID_HANDLE_VALUE);
        FILETIME time;
        GetSystemTimeAsFileTime(&time);
        ULARGE_INTEGER t{{time.dwLowDateTime, time.dwHighDateTime}};
        // A day is 24 * 3600 * 10000000 = 864000000000 units of 100 ns. That does not fit 32 bits,
        // hence the ull and the detour through QuadPart.
        t.QuadPart -= 24ull * 3600 * 10000000;
        time = {t.LowPart, t.HighPart};
        ASSERT_TRUE(SetFileTime(handle.get(), nullptr, nullptr, &time));
    }

    std::string folder;
    std::string file;
    std::unique_ptr<setting::_profile> profile;

private:
    // Not owned; it is only kept to be handed back to use in TearDown.
    setting::repository* _previous = nullptr;
};
} // namespace

TEST_F(profile_test, missing_file_section_and_key_read_empty)
{
    EXPECT_EQ(setting::preferences()->read("delay"), "");
    EXPECT_EQ(profile->sections(), list{});
    EXPECT_EQ(setting::preferences()->keys(), list{});
    // Preset to a value other than 0, so the test can tell a default left alone from one
    // overwritten with zero.
    int delay = 15;
    EXPECT_FALSE(setting::read_tuple(*setting::preferences(), "delay").get(delay));
    EXPECT_EQ(delay, 15);
    // Reading alone must not create the file.
    EXPECT_EQ(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(profile_test, sections_and_keys_in_file_order_expanded)
{
    SetEnvironmentVariableA("NURVO_PROFILE_TEST", "home");
    put("[(preferences)]\r\ndelay=  0x1E, 017 \r\n"
        "[work]\r\nuri=imap://bob@mail/\r\nperiod=15,0\r\n"
        "[%NURVO_PROFILE_TEST% mail]\r\n%NURVO_PROFILE_TEST%=1\r\n"
        "[(summary)]\r\n[(cache:pop://h/)]\r\n1=a\r\n");
    // Names come back expanded and in file order. The mailbox list below takes the same names
    // without those in parentheses, which hold the program's own data.
    EXPECT_EQ(profile->sections(),
              (list{"(preferences)", "work", "home mail", "(summary)", "(cache:pop://h/)"}));
    EXPECT_EQ(setting::mailbox_names(), (list{"work", "home mail"}));
    EXPECT_EQ(setting::mailbox_section("work")->keys(), (list{"uri", "period"}));
    // The section is looked up by its name as it stands in the file, while the key it lists comes
    // back expanded.
    EXPECT_EQ(setting::mailbox_section("%NURVO_PROFILE_TEST% mail")->keys(), list{"home"});

    int delay = 0, second = 0;
    auto tuple = setting::read_tuple(*setting::preferences(), "delay");
    EXPECT_TRUE(tuple.get(delay));
    EXPECT_TRUE(tuple.get(second));
    // Numbers follow the C prefixes: 0x1E is 30, and 017 is octal, 8 + 7 = 15. The blanks around
    // them do not matter.
    EXPECT_EQ(delay, 30);
    EXPECT_EQ(second, 15);
}

TEST_F(profile_test, long_values_are_never_cut)
{
    std::string value;
    // 1000 characters do not fit the first buffer of 256. It grows by 256 at a time until two
    // bytes more than the text are still below its size: 1002 < 1024, at the fourth try.
    for (int i = 0; i < 100; ++i) value += "0123456789";
    setting::mailbox_section("work")->write("mua", value);
    EXPECT_EQ(setting::mailbox_section("work")->read("mua"), value);
    // Two bytes per character: the system reads the value wide and converts it, and the
    // converted text no longer fits a buffer the wide one fitted.
    ASSERT_EQ(GetACP(), 932u) << "this case needs LC_ALL=ja_JP.UTF-8";
    std::string japanese;
    // 200 characters would fit a buffer of 256, but their 400 bytes do not.
    for (int i = 0; i < 200; ++i) japanese += "\x82\xA0";
    setting::mailbox_section("work")->write("sound", japanese);
    EXPECT_EQ(setting::mailbox_section("work")->read("sound"), japanese);
    setting::mailbox_section(japanese)->write("uri", "imap://h/");
    EXPECT_EQ(setting::mailbox_names(), (list{"work", japanese}));
    // Removed so that the list expected at the end holds only "work" and the numbered names.
    profile->erase(japanese);

    std::vector<std::string> names = {"work"};
    // Sixty names of 16 or 17 characters, each with its NUL, come to about 1070 bytes, so the list
    // of names has to outgrow its buffer several times too.
    for (int i = 0; i < 60; ++i) {
        names.push_back("mailbox number " + std::to_string(i));
        setting::mailbox_section(names.back())->write("uri", "imap://h/");
    }
    EXPECT_EQ(setting::mailbox_names(), names);
}

TEST_F(profile_test, quoted_values_read_back_as_written)
{
    // A value gains a pair of double quotes only when it begins and ends with the same quote. A
    // lone \" is stored as three of them, and the read takes the outer two away again. A value
    // with a quote at one end only, or with two different ones, is stored unchanged.
    struct row {
        std::string value;
        std::string stored;
    } const rows[] = {
        {"\"C:\\Program Files\\Mail\\mail.exe\"", "\"\"C:\\Program Files\\Mail\\mail.exe\"\""},
        {"\"C:\\Program Files\\Mail\\mail.exe\" -check",
         "\"C:\\Program Files\\Mail\\mail.exe\" -check"},
        {"\"", "\"\"\""},
        {"\"\"", "\"\"\"\""},
        {"plain", "plain"},
        // The system takes a pair of single quotes away too: a POP3 id such as 'q'.
        {"'q'", "\"'q'\""},
        {"'", "\"'\""},
        {"''", "\"''\""},
        {"'q", "'q"},
        {"\"q'", "\"q'"},
        {"'q\"", "'q\""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        setting::mailbox_section("work")->write("mua", r.value);
        EXPECT_EQ(setting::mailbox_section("work")->read("mua"), r.value);
        // The line end belongs to the search text: without it, surplus characters after the
        // expected form would go unnoticed.
        EXPECT_NE(content().find("mua=" + r.stored + "\r\n"), std::string::npos) << content();
    }
}

// A list written as one section is the same file as the same list written key by key, and
// reads back the same through the one-read list and through each key.
TEST_F(profile_test, whole_sections_read_and_write_like_their_keys)
{
    // Values that could upset a line: quotes of both kinds, a second "=", a ";", brackets and
    // two-byte characters. Only the first "=" of a line separates key and value.
    const std::vector<std::pair<std::string, std::string>> values = {
        {"1", "uid-1"}, {"2", "'q'"}, {"3", "\"quoted\""},       {"4", "a=b;c"},
        {"5", "[x]"},   {"6", "'"},   {"7", "\x82\xA0\x82\xA2"},
    };
    auto section = profile->storage("(cache:pop://h/)");
    for (const auto& [key, value] : values) section->write(key, value);
    const std::string by_keys = content();
    // Without this, replace would find its own list already in the section and return early, and
    // the comparison below would prove nothing.
    profile->erase("(cache:pop://h/)");
    section->replace(values);
    EXPECT_EQ(content(), by_keys);
    EXPECT_EQ(section->values(), values);
    for (const auto& [key, value] : values) EXPECT_EQ(section->read(key), value) << key;

    // A text the file cannot hold is left out, as write leaves it out.
    auto kept = values;
    // Each entry breaks a different rule: a bare CR or LF in the value, a line break in the key,
    // "=" in the key, and a key that starts like a section header or a comment. What remains
    // equals the section, so replace does not write at all.
    kept.emplace_back("9", "uid\r");
    kept.emplace_back("10", "uid\n[evil]");
    kept.emplace_back("1\n[evil]\nmua", "calc.exe");
    kept.emplace_back("a=b", "c");
    kept.emplace_back("[evil]", "c");
    kept.emplace_back(";", "c");
    section->replace(kept);
    EXPECT_EQ(content(), by_keys);

    // Unchanged, nothing is written; empty, the section goes.
    age();
    const auto before = written();
    section->replace(values);
    EXPECT_EQ(written(), before);
    // The new list takes the place of the whole section: the keys that are not in it disappear.
    section->replace({{"1", "other"}});
    EXPECT_EQ(section->values(),
              (std::vector<std::pair<std::string, std::string>>{{"1", "other"}}));
    // An empty list removes the header as well, not just the keys.
    section->replace({});
    EXPECT_EQ(profile->sections(), list{});
}

// What a person may write by hand: blanks, quotes, comments, lines without "=".
TEST_F(profile_test, section_lists_agree_with_key_reads)
{
    SetEnvironmentVariableA("NURVO_PROFILE_TEST", "home");
    put("[s]\r\n; a comment\r\n1 =  \"a b\" \r\nbare line\r\n2='x'\r\n3=\t y\r\n"
        "%NURVO_PROFILE_TEST%=1\r\n4=\"\r\n5=\r\n[t]\r\n6=z\r\n");
    auto section = profile->storage("s");
    // The comment and the bare line drop out, but the empty value of 5 stays. The quote of 4 has
    // no partner and is kept. 6 belongs to the next section and shows that the list stops in time.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"1", "a b"}, {"2", "x"}, {"3", "y"}, {"home", "1"}, {"4", "\""}, {"5", ""}};
    EXPECT_EQ(section->values(), expected);
    list names;
    for (const auto& [key, value] : expected) {
        names.push_back(key);
        // A key read takes the name as written, not expanded.
        if (key != "home") {
            EXPECT_EQ(section->read(key), value) << key;
        }
    }
    EXPECT_EQ(section->keys(), names);
}

TEST_F(profile_test, a_section_named_again_is_listed_once)
{
    // Only in this code page is 0x83 the first byte of a two-byte character; elsewhere the names
    // below would mean something else.
    ASSERT_EQ(GetACP(), 932u) << "this case needs LC_ALL=ja_JP.UTF-8";
    // Two katakana whose second bytes are "A" and "a": distinct names, not one in two cases.
    put("[work]\r\nuri=imap://a/\r\n[(cache:pop://h/)]\r\n[WORK]\r\nuri=imap://b/\r\n"
        "[home]\r\n[\x83\x41]\r\n[\x83\x61]\r\n[work]\r\nmua=x\r\n[(CACHE:pop://h/)]\r\n");
    // The first spelling and its place win: [WORK] and the second [work] fold into "work".
    // Comparing byte by byte without case would wrongly merge the last two names, which is why
    // they are compared as wide text.
    EXPECT_EQ(profile->sections(),
              (list{"work", "(cache:pop://h/)", "home", "\x83\x41", "\x83\x61"}));
    EXPECT_EQ(setting::mailbox_names(), (list{"work", "home", "\x83\x41", "\x83\x61"}));
}

// The one rule of section names agrees with the system's own look-up of a section: a key
// written under one name reads back under the other exactly when the rule calls them one.
TEST_F(profile_test, same_section_is_the_systems_look_up)
{
    ASSERT_EQ(GetACP(), 932u) << "this case needs LC_ALL=ja_JP.UTF-8";
    struct row {
        const char* written;
        const char* read;
        bool same;
    } const rows[] = {
        {"work", "work", true},
        {"Work", "WORK", true},
        {"(cache:pop://h/)", "(CACHE:POP://H/)", true},
        {"work", " work\t", true},
        {"work", "wor", false},
        {"work", "wo rk", false},
        {"a-b", "a_b", false},
        {"@", "`", false},
        // Katakana whose second bytes are "A" and "a".
        {"\x83\x41", "\x83\x61", false},
        {"\x83\x41", " \x83\x41", true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string("[") + r.written + "] [" + r.read + "]");
        DeleteFileA(file.c_str());
        WritePrivateProfileStringA(r.written, "k", "v", file.c_str());
        char got[8] = "";
        GetPrivateProfileStringA(r.read, "k", "", got, sizeof got, file.c_str());
        EXPECT_EQ(std::string(got) == "v", r.same) << "the system's look-up";
        EXPECT_EQ(setting::same_section(r.written, r.read), r.same);
        EXPECT_EQ(setting::same_section(r.read, r.written), r.same);
    }
    // Past ASCII the rule is the system's upper-case table, which folds fullwidth letters;
    // Wine's profile functions fold ASCII letters only, so the look-up is not asked here.
    EXPECT_TRUE(setting::same_section("\x82\x60", "\x82\x81"));
}

TEST_F(profile_test, unchanged_writes_leave_the_file_alone)
{
    setting::write_int(*setting::preferences(), "delay", 5);
    // This path is stored with an extra pair of quotes, so an unchanged value can only be
    // recognised by comparing what reads back, not the stored text.
    setting::mailbox_section("work")->write("mua", "\"C:\\a b\\mail.exe\"");
    setting::mailbox_section("work")->write("period", setting::tuple_writer(15).append(0));
    age();
    auto before = written();
    // The watch remembers the write time it finds when it is made, so it has to come after the
    // first writes and after age.
    auto watch = profile->watch();
    ASSERT_TRUE(watch);

    setting::write_int(*setting::preferences(), "delay", 5);
    setting::mailbox_section("work")->write("mua", "\"C:\\a b\\mail.exe\"");
    setting::mailbox_section("work")->write("period", setting::tuple_writer(15).append(0));
    EXPECT_EQ(written(), before);
    EXPECT_FALSE(watch->changed());

    setting::write_int(*setting::preferences(), "delay", 6);
    EXPECT_NE(written(), before);
    EXPECT_TRUE(watch->changed());
    // Once changed, the answer stays.
    setting::write_int(*setting::preferences(), "delay", 5);
    // The delay is 5 again, as it was when the watch began, but the watch compares times, not
    // contents.
    EXPECT_TRUE(watch->changed());
}

TEST_F(profile_test, texts_with_line_breaks_are_not_written)
{
    // What a hostile POP3 server could hand over as a message id, and names that would
    // break their line the same way.
    struct row {
        const char* section;
        const char* key;
        const char* value;
    } const rows[] = {
        {"(cache:pop://h/)", "1", "uid\n[evil]\nmua=calc.exe"},
        {"(cache:pop://h/)", "1", "uid\r\n[evil]\r\nmua=calc.exe"},
        {"(cache:pop://h/)", "1", "uid\r"},
        {"(cache:pop://h/)", "1\n[evil]\nmua", "calc.exe"},
        {"work]\n[evil", "mua", "calc.exe"},
    };
    // One valid section gives the file known bytes, so anything a refused write let through would
    // show.
    setting::mailbox_section("work")->write("uri", "imap://h/");
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        setting::mailbox_section(r.section)->write(r.key, r.value);
        // Written again from the file's own bytes, so the system's cache cannot hide a line.
        put(content());
        EXPECT_EQ(profile->sections(), list{"work"}) << content();
        // The refused text is dropped whole: neither its first line nor an empty cache section is
        // left behind.
        EXPECT_EQ(content(), "[work]\r\nuri=imap://h/\r\n");
    }
}

TEST_F(profile_test, watch_needs_a_file_it_can_open)
{
    // With no file name there is nothing to watch, and the answer is null rather than an
    // exception.
    EXPECT_EQ(setting::_profile("").watch(), nullptr);
    // The watch creates a missing file.
    auto watch = profile->watch();
    ASSERT_TRUE(watch);
    EXPECT_NE(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(watch->changed());
    // Opening creates a missing file but not a missing folder, so here it fails and throws.
    EXPECT_THROW(setting::_profile(folder + "\\missing\\nurvo.ini").watch(), win32::error);
}

TEST_F(profile_test, erase_keys_and_sections)
{
    put("[a]\r\nx=1\r\ny=2\r\n[b]\r\nz=3\r\n");
    // Erasing a key leaves its neighbours and the section; erasing the section below takes the
    // remaining key with it.
    setting::mailbox_section("a")->erase("x");
    EXPECT_EQ(setting::mailbox_section("a")->keys(), list{"y"});
    profile->erase("a");
    EXPECT_EQ(profile->sections(), list{"b"});
    EXPECT_EQ(setting::mailbox_section("b")->read("z"), "3");
}

TEST_F(profile_test, cache_sections_of_any_uri)
{
    // A "]" would end the section header early, so it is written as $1, and "$" itself as $0 to
    // keep the two apart: b$b becomes b$0b, and ::1] becomes ::1$1.
    const std::string uri = "pop://b$b@[::1]:110/#]recent";
    auto cache = profile->storage(setting::cache_name(uri));
    cache->write("1", "uid-2");
    cache->write("2", "uid-1");
    // The ids come in the order of the file, not sorted: uid-2 stands under key 1.
    EXPECT_EQ(setting::read_cache(uri), (list{"uid-2", "uid-1"}));
    EXPECT_NE(content().find("[(cache:pop://b$0b@[::1$1:110/#$1recent)]\r\n"), std::string::npos)
        << content();
    // The repository lists the escaped name; the parentheses around it keep the cache out of the
    // mailbox names.
    EXPECT_EQ(profile->sections(), list{setting::cache_name(uri)});
    EXPECT_EQ(setting::mailbox_names(), list{});
}

TEST_F(profile_test, plain_and_scrambled_passwords_are_stored_protected)
{
    // stored is the text planted in the file, password what reading it must give.
    struct row {
        std::string stored;
        std::string password;
    } const rows[] = {
        {"secret", "secret"},
        {"with spaces and \"quotes\" inside", "with spaces and \"quotes\" inside"},
        {"\x82\xA0\x82\xA2", "\x82\xA0\x82\xA2"},
        {"\x7F"
         "cKqKnY2X1lFj",
         "pass"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.password);
        auto box = setting::mailbox_section("work");
        // Written through the storage and not through write_password, which would protect the text
        // at once and leave no old form to convert.
        box->write("passwd", r.stored);
        // The first read returns the password and also rewrites the value; the second one below
        // has to get the same password from the protected form.
        EXPECT_EQ(setting::read_password(*box, "passwd"), r.password);
        auto stored = box->read("passwd");
        EXPECT_EQ(setting::kind_of_password(stored), setting::password_kind::protected_);
        EXPECT_EQ(content().find("=" + r.password), std::string::npos) << content();
        EXPECT_EQ(setting::read_password(*box, "passwd"), r.password);
        // Reading a protected value writes nothing.
        EXPECT_EQ(box->read("passwd"), stored);
    }
}

TEST_F(profile_test, written_passwords_read_back)
{
    auto box = setting::mailbox_section("work");
    // An empty password is protected like any other, so it is stored as a value that is not empty.
    // Commas, "=" and ";" cannot disturb the line, since the blob is stored as Base64.
    for (std::string password : {"", "p", "a much longer password, with commas = and ;"}) {
        setting::write_password(*box, "passwd", password);
        EXPECT_EQ(setting::kind_of_password(box->read("passwd")),
                  setting::password_kind::protected_);
        EXPECT_EQ(setting::read_password(*box, "passwd"), password);
    }
}

TEST_F(profile_test, passwords_that_cannot_be_read_are_left_alone)
{
    // Three kinds of damage: good Base64 that holds no protected blob, a prefix followed by
    // characters outside Base64, and a scrambled value of valid length with impossible content. In
    // the last, A counts as 0, and (0 - 23 + 64) % 64 = 41 is more than the 15 that four bits
    // hold.
    for (std::string stored : {setting::protected_text("not a protected blob"),
                               std::string("\x7F"
                                           "dpapi:***"),
                               std::string("\x7F"
                                           "ABCD")}) {
        SCOPED_TRACE(stored);
        put("[work]\r\npasswd=" + stored + "\r\n");
        age();
        auto before = written();
        EXPECT_EQ(setting::read_password(*setting::mailbox_section("work"), "passwd"), "");
        // The value must survive a failed read, as the user or machine it was made for may still
        // be able to read it.
        EXPECT_EQ(written(), before);
        EXPECT_EQ(content(), "[work]\r\npasswd=" + stored + "\r\n");
    }
    // An empty value is an empty password, and nothing is written either.
    put("[work]\r\npasswd=\r\n");
    EXPECT_EQ(setting::read_password(*setting::mailbox_section("work"), "passwd"), "");
    // It stays empty in the file, unlike an empty password given to write_password, which is
    // stored protected.
    EXPECT_EQ(setting::mailbox_section("work")->read("passwd"), "");
}
