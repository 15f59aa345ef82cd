#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "setting/password_form.h"
#include "setting/repository.h"
#include "setting/section.h"
#include "setting/test_environment.h"
#include "setting/test_memory.h"
#include "setting/tuple.h"

namespace {
using list = std::vector<std::string>;

// Publishes an empty repository in memory for one test.
class with_repository : public testing::Test {
protected:
    // The old pointer is kept for TearDown, which must put it back before the fixture and its
    // repository are destroyed; otherwise the published pointer would dangle. Each test gets a new
    // fixture, so no section carries over.
    void SetUp() override { _previous = setting::use(&repository); }
    void TearDown() override { setting::use(_previous); }

    setting::memory repository;

private:
    setting::repository* _previous = nullptr;
};
} // namespace

// The prefix picks the base: "017" is octal 15, and "08" is 0 because 8 is no octal digit.
// "0xFFFFFFFF" fits a 64-bit long but not an int, so it shows the clamp where long is wide; the
// twenty-digit number overflows even that long, and strtol itself saturates first.
TEST(to_int, reads_like_strtol_in_base_0)
{
    struct row {
        const char* text;
        int value;
    } const rows[] = {
        {"15", 15},
        {"0x1E", 30},
        {"0X1e", 30},
        {"017", 15},
        {"-3", -3},
        {"+7", 7},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"0x", 0},
        {"08", 0},
        {"1.5", 1},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"-2147483649", INT_MIN},
        {"0xFFFFFFFF", INT_MAX},
        {"99999999999999999999", INT_MAX},
    };
    for (const auto& r : rows) EXPECT_EQ(setting::to_int(r.text), r.value) << r.text;
}

// The start value -99 appears in no input, so finding it afterwards proves that get left the
// target alone. "abc" is a field with text but no number: it counts as present and stores 0,
// unlike an empty field, which keeps the default.
TEST(tuple, integer_fields_keep_their_defaults_when_empty)
{
    struct row {
        const char* value;
        std::vector<int> fields; // read into targets that start at -99
        std::vector<bool> present;
    } const rows[] = {
        {"15,0", {15, 0}, {true, true}},
        {" 15 , 0 ", {15, 0}, {true, true}},
        {"\t15\t,\t0\t", {15, 0}, {true, true}},
        {",0", {-99, 0}, {false, true}},
        {"abc", {0, -99}, {true, false}},
        {"", {-99, -99}, {false, false}},
        {"1, ,3", {1, -99, 3}, {true, false, true}},
        {"1,2", {1, 2, -99}, {true, true, false}},
        {"0x10,010,-0", {16, 8, 0}, {true, true, true}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        setting::tuple tuple(r.value);
        for (std::size_t i = 0; i < r.fields.size(); ++i) {
            int target = -99;
            EXPECT_EQ(tuple.get(target), r.present[i]) << "field " << i;
            EXPECT_EQ(target, r.fields[i]) << "field " << i;
        }
    }
}

TEST(tuple, text_fields_and_the_rest_of_the_value)
{
    set_variable("NURVO_SETTING_TEST", "C:\\Media");
    // The two reads leave the position just after the second comma, so the rest still begins with
    // a blank, which is trimmed like the one at the end. Only the separator changes; the position
    // carries on.
    setting::tuple tuple("10 , %NURVO_SETTING_TEST%\\a.wav , x, y ,z ");
    int number = 0;
    std::string sound = "default";
    EXPECT_TRUE(tuple.get(number));
    EXPECT_TRUE(tuple.get(sound));
    EXPECT_EQ(sound, "C:\\Media\\a.wav");
    // Without a separator the last field is the whole rest, commas and all.
    tuple.separator('\0');
    std::string rest;
    EXPECT_TRUE(tuple.get(rest));
    EXPECT_EQ(rest, "x, y ,z");
    EXPECT_EQ(tuple.next(), "");
    std::string untouched = "kept";
    EXPECT_FALSE(tuple.get(untouched));
    EXPECT_EQ(untouched, "kept");
}

// Reading stops once the position reaches the end of the value. In "a," the comma is the last
// character, so no second field follows; in "a, " one blank is left, and it makes an empty field.
TEST(tuple, all_fields)
{
    set_variable("NURVO_SETTING_TEST", "v");
    struct row {
        const char* value;
        list fields;
    } const rows[] = {
        {"a,b", {"a", "b"}},
        {"a,,b", {"a", "", "b"}},
        {" a , b ", {"a", "b"}},
        {"a,", {"a"}},
        {"a, ", {"a", ""}},
        {",", {""}},
        {"", {}},
        {"%NURVO_SETTING_TEST%,x%NURVO_SETTING_TEST%", {"v", "xv"}},
    };
    for (const auto& r : rows) EXPECT_EQ(setting::tuple(r.value).all(), r.fields) << r.value;

    // all() starts at the current position, not at the beginning, so a field already taken does
    // not come back.
    setting::tuple skipped("1,2,3");
    skipped.next();
    EXPECT_EQ(skipped.all(), (list{"2", "3"}));
}

TEST(tuple_writer, writes_what_the_reader_reads)
{
    setting::tuple_writer writer(5);
    writer.append("C:\\a b.wav").append(-1).append(0);
    EXPECT_EQ(writer.text(), "5,C:\\a b.wav,-1,0");

    setting::tuple reader(writer.text());
    // The fourth target starts at 7 because the expected 0 would otherwise pass even if nothing
    // were stored.
    int first = 0, third = 0, fourth = 7;
    std::string second;
    reader.get(first);
    reader.get(second);
    reader.get(third);
    reader.get(fourth);
    EXPECT_EQ(first, 5);
    EXPECT_EQ(second, "C:\\a b.wav");
    EXPECT_EQ(third, -1);
    EXPECT_EQ(fourth, 0);

    // A text as first argument picks the other constructor and stands without a separator.
    EXPECT_EQ(setting::tuple_writer("text").text(), "text");
}

TEST_F(with_repository, values_through_the_process_wide_repository)
{
    // Each call makes a new accessor, so the value has to travel through the published repository
    // and not through a shared object. The three names used to read it back all lead to
    // "(preferences)".
    setting::write_int(*setting::preferences(), "delay", -15);
    int delay = 0;
    EXPECT_TRUE(setting::read_tuple(*setting::preferences(), "delay").get(delay));
    EXPECT_EQ(delay, -15);
    EXPECT_EQ(setting::special("preferences")->read("delay"), "-15");
    EXPECT_EQ(setting::mailbox_section("(preferences)")->read("delay"), "-15");
    EXPECT_EQ(setting::special("summary")->read("delay"), "");

    // An unchanged value is not written again.
    int writes = repository.writes();
    setting::write_int(*setting::preferences(), "delay", -15);
    EXPECT_EQ(repository.writes(), writes);
}

// Both parentheses must be there, and at the very ends: "()" is special, while "(x", "a)" and "(a)
// b" are mailboxes. The section with the empty name is left out too, and the others keep their
// order.
TEST_F(with_repository, special_sections_are_not_mailboxes)
{
    for (const char* name : {"(preferences)", "work", "(summary)", "(cache:imap://h/)", "()", "(",
                             "a)", "(x", "", "home (old)", "(a) b"}) {
        repository.storage(name)->write("k", "v");
    }
    EXPECT_EQ(setting::mailbox_names(), (list{"work", "(", "a)", "(x", "home (old)", "(a) b"}));
}

// The digit is the position in the escape set, where "$" is 0 and "]" is 1 for this repository.
// Escaping "$" itself keeps names distinct: the URI ending in "$1" gives "$01", which cannot be
// mistaken for the "$1" that stands for "]".
TEST_F(with_repository, cache_names_escape_dollar_and_bracket)
{
    struct row {
        const char* uri;
        const char* name;
    } const rows[] = {
        {"pop://bob@host:110/", "(cache:pop://bob@host:110/)"},
        {"pop://h/a]b", "(cache:pop://h/a$1b)"},
        {"pop://h/a$b", "(cache:pop://h/a$0b)"},
        {"pop://h/$]", "(cache:pop://h/$0$1)"},
        {"pop://h/$1", "(cache:pop://h/$01)"},
        {"", "(cache:)"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(setting::cache_name(r.uri), r.name) << r.uri;
        EXPECT_TRUE(setting::is_cache_name(setting::cache_name(r.uri)));
    }
}

// Section names are one section when they differ in the case of ASCII letters or in the
// white space around them only; the store in memory finds, lists and erases them by that
// rule, as the settings file does.
TEST_F(with_repository, section_names_by_the_systems_rule)
{
    struct row {
        const char* a;
        const char* b;
        bool same;
    } const rows[] = {
        {"work", "work", true},   {"Work", "wORK", true},    {"(cache:x)", "(CACHE:X)", true},
        {"", "", true},           {"work", " work\t", true}, {"work", "wor", false},
        {"wo rk", "work", false}, {" ", "", true},           {"a-b", "a_b", false},
        {"@", "`", false},        {"[", "{", false},         {"\xc3\xa4", "\xc3\x84", false},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(setting::same_section(r.a, r.b), r.same) << r.a << " / " << r.b;
        EXPECT_EQ(setting::same_section(r.b, r.a), r.same) << r.b << " / " << r.a;
    }
    repository.storage("Work")->write("uri", "imap://a/");
    EXPECT_EQ(repository.storage("WORK")->read("uri"), "imap://a/");
    repository.storage("wORK")->write("mua", "m");
    EXPECT_EQ(repository.sections(), list{"Work"});
    repository.erase(" work");
    EXPECT_TRUE(repository.sections().empty());
}

// The function looks only at its argument, so no repository is needed. "(cache:" has the whole
// prefix but ends in a colon, which makes "(cache:)" the shortest name accepted.
TEST(is_cache_name, needs_the_prefix_and_the_closing_parenthesis)
{
    struct row {
        const char* name;
        bool cache;
    } const rows[] = {
        {"(cache:)", true},  {"(cache:x)", true}, {"(cache:", false},  {"(cache)", false},
        {"(cachex)", false}, {"(cache:x", false}, {"cache:x)", false}, {"(preferences)", false},
    };
    for (const auto& r : rows) EXPECT_EQ(setting::is_cache_name(r.name), r.cache) << r.name;
}

TEST_F(with_repository, read_cache_in_key_order)
{
    auto cache = repository.storage(setting::cache_name("pop://h/$]"));
    // The values are out of alphabetical order on purpose, so sorting by value instead of by key
    // would fail.
    cache->write("1", "uid-b");
    cache->write("2", "uid-a");
    cache->write("3", "uid-c");
    EXPECT_EQ(setting::read_cache("pop://h/$]"), (list{"uid-b", "uid-a", "uid-c"}));
    EXPECT_EQ(setting::read_cache("pop://other/"), list{});
}

// A cache goes in as one section of keys "1", "2", ... and comes back in list order; the same
// list again writes nothing, an empty one removes the section.
TEST_F(with_repository, write_cache_replaces_the_whole_section)
{
    // A second section shows that replacing and deleting the cache leaves the others alone.
    repository.storage("work")->write("uri", "pop://h/");
    auto cache = repository.storage(setting::cache_name("pop://h/"));
    cache->write("1", "old-1");
    cache->write("2", "old-2");
    cache->write("3", "old-3");
    setting::write_cache("pop://h/", {"uid-b", "'q'", "uid-a"});
    EXPECT_EQ(cache->keys(), (list{"1", "2", "3"}));
    EXPECT_EQ(setting::read_cache("pop://h/"), (list{"uid-b", "'q'", "uid-a"}));
    // The shorter list must also remove keys "2" and "3", or the old ids would come back on the
    // next read.
    setting::write_cache("pop://h/", {"uid-b"});
    EXPECT_EQ(cache->keys(), list{"1"});

    // Of the three calls that follow, only the first empty list changes anything: the equal list
    // is skipped, and the second empty list finds no section to delete. That is why the count
    // grows by exactly one.
    const int writes = repository.writes();
    setting::write_cache("pop://h/", {"uid-b"});
    EXPECT_EQ(repository.writes(), writes);
    setting::write_cache("pop://h/", {});
    EXPECT_EQ(repository.sections(), list{"work"});
    setting::write_cache("pop://h/", {});
    EXPECT_EQ(repository.writes(), writes + 1);
}

TEST(split_names, at_nul_characters_with_variables_expanded)
{
    // The lists need the s suffix: a plain literal turned into a string would end at its first
    // NUL, and "a\0b" would arrive as "a".
    set_variable("NURVO_SETTING_TEST", "v");
    using namespace std::string_literals;
    struct row {
        std::string list;
        std::vector<std::string> names;
    } const rows[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\0b"s, {"a", "b"}},
        {"\0b"s, {"", "b"}},
        {"x%NURVO_SETTING_TEST%\0(%NURVO_SETTING_TEST%)"s, {"xv", "(v)"}},
    };
    for (const auto& r : rows) EXPECT_EQ(setting::split_names(r.list), r.names);
}

namespace {
// The scrambled form as older files hold it: a salt of two bytes, the rest combined with
// the salt byte of the same parity, two letters per byte at a moving offset.
std::string scramble(std::string_view password, unsigned char salt0, unsigned char salt1)
{
    static constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    bytes += static_cast<char>(salt0);
    bytes += static_cast<char>(salt1);
    for (std::size_t i = 0; i < password.size(); ++i) {
        // The index is 0 or 1, so it picks a salt byte even while bytes grows; both must be in
        // place before this loop.
        bytes += static_cast<char>(password[i] ^ bytes[i % 2]);
    }
    std::string text = "\x7F";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // char may be signed, and a byte above 0x7F would then shift to a negative index.
        auto byte = static_cast<unsigned char>(bytes[i]);
        int offset = (23 + i * 7) % 64;
        text += alphabet[((byte >> 4) + offset) % 64];
        text += alphabet[((byte & 15) + offset + 41) % 64];
    }
    return text;
}
} // namespace

// The marker is a literal of its own because a hex escape runs on through every hex digit, and the
// "c" after it would be taken in.
TEST(password_form, scrambled_values)
{
    // Pinned: a change of the offsets would make every stored value unreadable.
    EXPECT_EQ(setting::unscramble("\x7F"
                                  "cKqKnY2X1lFj"),
              "pass");
    EXPECT_EQ(scramble("pass", 0x5A, 0xC3), "\x7F"
                                            "cKqKnY2X1lFj");

    using namespace std::string_literals;
    for (std::string password : {""s, "a"s, "secret"s, "with space, comma and \"quotes\""s,
                                 "\x82\xA0\x82\xA2"s, std::string(100, '\xFF'), "nul\0inside"s}) {
        // Salt 0 leaves the password bytes as they are, 0xFFFF inverts them, and 0x5AC3 gives even
        // and odd places different salt bytes.
        for (int salt : {0x0000, 0x5AC3, 0xFFFF}) {
            auto value = scramble(password, salt >> 8, salt & 255);
            EXPECT_EQ(setting::kind_of_password(value), setting::password_kind::scrambled);
            EXPECT_EQ(setting::unscramble(value), password) << value;
        }
    }
}

TEST(password_form, damaged_scrambled_values_read_empty)
{
    // The good value has 17 characters: the marker and two letters for each of 8 bytes. One more
    // or one less breaks the pairs, while the rows that swap a character keep the length, so only
    // that character is at fault. In the row of "A"s the first letter is impossible: at offset 23
    // a half byte gives index 23 to 38, and "A" is 0.
    auto good = scramble("secret", 1, 2);
    struct row {
        std::string value;
        const char* why;
    } const rows[] = {
        {"\x7F", "no salt"},
        {"\x7F"
         "AB",
         "one byte"},
        {"\x7F"
         "ABCD",
         "even length"},
        {good.substr(0, good.size() - 1), "even length"},
        {good + "A", "even length"},
        {good.substr(0, 3) + "!" + good.substr(4), "a character outside the alphabet"},
        {good.substr(0, 5) + "=" + good.substr(6), "padding is no letter here"},
        {good.substr(0, 3) + "\x82" + good.substr(4), "a byte outside the alphabet"},
        {std::string("\x7F") + std::string(12, 'A'), "half bytes beyond four bits"},
        {"secret", "no marker"},
    };
    for (const auto& r : rows) EXPECT_EQ(setting::unscramble(r.value), "") << r.why;
}

TEST(password_form, protected_text_round_trips)
{
    using namespace std::string_literals;
    // The lengths cover every remainder of a division by three, and with it base64 with no, one
    // and two padding characters.
    for (std::string blob : {""s, "\0"s, "\xFF"s, "ab"s, "abc"s, "abcd"s, "\x01\x02\x03\xFE\xFF"s,
                             std::string(300, '\x80')}) {
        auto text = setting::protected_text(blob);
        EXPECT_EQ(setting::kind_of_password(text), setting::password_kind::protected_);
        // A settings value is one line of text, so line breaks, quotes, semicolons and spaces must
        // not occur in it.
        EXPECT_EQ(text.find_first_of("\r\n\"; "), text.npos) << text;
        EXPECT_EQ(setting::protected_blob(text), blob);
    }
    EXPECT_EQ(setting::protected_text("abcd"), "\x7F"
                                               "dpapi:YWJjZA==");
}

// The answer is nullopt and not an empty blob, because an empty blob is a valid value that
// round-trips. The rows break base64 in turn: a group of three, padding before a letter, a foreign
// character, data after the padding, and a single letter, whose six bits make no byte.
TEST(password_form, damaged_protected_text_has_no_blob)
{
    for (const char* text : {"\x7F"
                             "dpapi:YWJ",
                             "\x7F"
                             "dpapi:YW=j",
                             "\x7F"
                             "dpapi:Y*Jj",
                             "\x7F"
                             "dpapi:YQ==YWJj",
                             "\x7F"
                             "dpapi:Y===",
                             "dpapi:YWJj"}) {
        EXPECT_EQ(setting::protected_blob(text), std::nullopt) << text;
    }
}

// Only the opening characters decide, not whether the rest can be read: "ABCDE" after the marker
// counts as scrambled despite its odd letter. The marker must come first, and without the colon
// "dpapi" is just scrambled text.
TEST(password_form, kinds)
{
    using kind = setting::password_kind;
    struct row {
        const char* value;
        setting::password_kind kind;
    } const rows[] = {
        {"", kind::empty},
        {"secret", kind::plain},
        {"dpapi:YWJj", kind::plain},
        {" \x7F", kind::plain},
        {"\x7F"
         "dpapi:YWJj",
         kind::protected_},
        {"\x7F"
         "dpapi",
         kind::scrambled},
        {"\x7F"
         "ABCDE",
         kind::scrambled},
    };
    for (const auto& r : rows) EXPECT_EQ(setting::kind_of_password(r.value), r.kind) << r.value;
}
