#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "text/text.h"
#include "text/uri.h"
#ifndef _WIN32
#include "text/codepage.h"
#endif

namespace {
// Shift_JIS characters whose trail byte is a delimiter: 0x89 0x40 has "@" and 0x83 0x5D
// has "]" as its second byte.
const std::string in_at = "\x89\x40";
const std::string in_bracket = "\x83\x5D";

class uri_test : public testing::Test {
protected:
    void SetUp() override
    {
#ifndef _WIN32
        text::use_codepage(932);
#endif
        ASSERT_TRUE(text::leadbyte(0x89)) << "these cases need the Shift_JIS code page";
    }
#ifndef _WIN32
    void TearDown() override
    {
        text::use_codepage(0);
    }
#endif
};

std::string show(const std::string& text)
{
    std::string shown;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F) {
            shown += static_cast<char>(c);
        } else {
            static constexpr char hex[] = "0123456789abcdef";
            shown += "\\x";
            shown += hex[c >> 4];
            shown += hex[c & 15];
        }
    }
    return shown;
}

std::string show(const uri::parts& p)
{
    std::string shown = "{";
    for (auto* field : {&p.scheme, &p.user, &p.host, &p.port, &p.path, &p.fragment}) {
        if (shown.size() > 1) shown += " | ";
        shown += show(*field);
    }
    shown += '}';
    return shown;
}
} // namespace

TEST_F(uri_test, parse_and_compose)
{
    struct row {
        std::string text;
        uri::parts parts;
        std::string composed; // empty: the text itself
    };
    const row rows[] = {
        // The server dialog's own form: an at-sign inside the user name is escaped.
        {"imap://user%40example.com@mail.example.com/",
         {"imap", "user@example.com", "mail.example.com", "", "", ""},
         ""},
        {"pop://alice@pop.example.com:110/#recent",
         {"pop", "alice", "pop.example.com", "110", "", "recent"},
         ""},
        {"mail.example.com:143/INBOX",
         {"", "", "mail.example.com", "143", "INBOX", ""},
         "://mail.example.com:143/INBOX"},
        {"imap+ssl://[2001:db8::1]:993/", {"imap+ssl", "", "[2001:db8::1]", "993", "", ""}, ""},
        {"imap+ssl://[2001:db8::1]/", {"imap+ssl", "", "[2001:db8::1]", "", "", ""}, ""},
        {"imap://host:14a3/", {"imap", "", "host:14a3", "", "", ""}, "imap://host%3A14a3/"},
        {"imap://host:/", {"imap", "", "host", "", "", ""}, "imap://host/"},
        {"imap://host:12:34/", {"imap", "", "host:12", "34", "", ""}, "imap://host%3A12:34/"},
        {"imap://bob;AUTH=PLAIN@host/", {"imap", "bob", "host", "", "", ""}, "imap://bob@host/"},
        {"imap://host/INBOX?x=1#f?g",
         {"imap", "", "host", "", "INBOX", "f?g"},
         "imap://host/INBOX#f?g"},
        {"imap://a@b@host/", {"imap", "a", "b@host", "", "", ""}, ""},
        {"imap://host/a%20b/c%23d", {"imap", "", "host", "", "a b/c#d", ""}, ""},
        {"imap://host/50%%", {"imap", "", "host", "", "50%%", ""}, "imap://host/50%25%25"},
        {"x:y://host/", {"x:y", "", "host", "", "", ""}, ""},
        {"host", {"", "", "host", "", "", ""}, "://host/"},
        {"", {}, ":///"},
        // Trail bytes that look like "@" or "]" belong to their characters.
        {"imap://" + in_at + "@host/" + in_at, {"imap", in_at, "host", "", in_at, ""}, ""},
        {"imap://" + in_bracket + "x:993/", {"imap", "", in_bracket + "x", "993", "", ""}, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(show(r.text));
        auto parts = uri::parse(r.text);
        EXPECT_EQ(parts, r.parts) << show(parts);
        EXPECT_EQ(uri::compose(parts), r.composed.empty() ? r.text : r.composed);
    }
}

TEST_F(uri_test, compose_writes_user_and_port_only_with_a_host)
{
    EXPECT_EQ(uri::compose({"imap", "bob", "", "143", "INBOX", ""}), "imap:///INBOX");
    // A question mark in a path is not escaped, so the path does not survive a parse.
    EXPECT_EQ(uri::compose({"imap", "", "h", "", "a b?c", ""}), "imap://h/a%20b?c");
    EXPECT_EQ(uri::parse("imap://h/a%20b?c").path, "a b");
}

TEST_F(uri_test, decode)
{
    struct row {
        std::string text, decoded;
    } const rows[] = {
        {"%41", "A"},
        {"%4", "%4"},
        {"a%", "a%"},
        {"%zz", "%zz"},
        {"%%41", "%A"},
        {"%4%41", "%4A"},
        {"%7e%7E", "~~"},
        {"%00", std::string(1, '\0')},
        {"%FF", "\xFF"},
        {"a%2", "a%2"},
        {"%g1%31", "%g11"},
        // A "%" that is a trail byte is no escape.
        {"\x81%41", "\x81%41"},
    };
    for (const auto& r : rows) EXPECT_EQ(uri::decode(r.text), r.decoded) << show(r.text);
}

TEST_F(uri_test, encode)
{
    struct row {
        std::string text, set, encoded;
    } const rows[] = {
        {"a b\x01", "", "a%20b%01"},
        {std::string("\0\x1F\x20\x21", 4), "", "%00%1F%20!"},
        {"a:b/c", ":/", "a%3Ab%2Fc"},
        {"~\x7F\xFF", "", "~\x7F\xFF"},
        {in_at, "@", in_at},
        // A lead byte that ends the text has no character to belong to.
        {"a\x89", "", "a%89"},
        {"\x89 ", " ", "\x89 "},
    };
    for (const auto& r : rows) EXPECT_EQ(uri::encode(r.text, r.set), r.encoded) << show(r.text);
}

TEST_F(uri_test, find_steps_over_double_byte_characters)
{
    EXPECT_EQ(uri::find(in_at + "@", '@'), 2u);
    EXPECT_EQ(uri::find("a@b@", '@', 2), 3u);
    EXPECT_EQ(uri::find("\x89@", '@'), uri::npos);
    // The wanted byte is looked for before the lead-byte step, and a lead byte at the end
    // is a single byte.
    EXPECT_EQ(uri::find("\x89", '\x89'), 0u);
    EXPECT_EQ(uri::find("ab\x89", '\x89', 1), 2u);
    EXPECT_EQ(uri::find("abc", 'a', 3), uri::npos);
    EXPECT_EQ(uri::find("abc", 'a', 7), uri::npos);
}

#ifndef _WIN32
TEST(uri_without_lead_bytes, trail_bytes_are_plain_bytes)
{
    EXPECT_EQ(uri::parse("imap://" + in_at + "@host/").user, "\x89");
    EXPECT_EQ(uri::encode("a\x89", ""), "a\x89");
}
#endif

namespace {
// Parts that compose and parse back unchanged. Left out on purpose, as they do not come
// back: "?" outside the fragment, ";" in a user, "@" in a host, ":" in a scheme, a user or
// a port without a host, a port that is not digits.
class generator {
public:
    uri::parts next()
    {
        uri::parts p;
        p.scheme = field("az+-.09#%/@ \x01");
        if (pick(3)) {
            p.host = '[';
            p.host += field("0123456789abcdef:.%");
            p.host += ']';
        } else {
            p.host = field("az09.-:/#%;[] \x7F");
        }
        if (!p.host.empty()) {
            p.user = field("az09@/#%: .\t");
            p.port = pick(2) ? field("0123456789", false) : "";
        }
        p.path = field("az09/#%:@; .");
        p.fragment = field("az09#%?:/@; ");
        return p;
    }

private:
    bool pick(int odds) { return std::uniform_int_distribution<int>(0, odds - 1)(_random) == 0; }

    // Random characters of the set, Shift_JIS characters with delimiter trail bytes, and
    // at times a lone lead byte at the end.
    std::string field(std::string_view set, bool wide_characters = true)
    {
        static const std::string wide[] = {in_at, in_bracket, "\x81\x5C", "\xE0\x7E"};
        std::string text;
        int length = std::uniform_int_distribution<int>(0, 6)(_random);
        for (int i = 0; i < length; ++i) {
            if (wide_characters && pick(5)) {
                text += wide[std::uniform_int_distribution<int>(0, 3)(_random)];
            } else {
                text += set[std::uniform_int_distribution<std::size_t>(0, set.size() - 1)(_random)];
            }
        }
        if (wide_characters && pick(6)) text += '\x9F';
        return text;
    }

    std::mt19937 _random{20261222};
};
} // namespace

TEST_F(uri_test, composed_parts_parse_back)
{
    generator generate;
    for (int i = 0; i < 5000; ++i) {
        auto parts = generate.next();
        auto text = uri::compose(parts);
        auto back = uri::parse(text);
        ASSERT_EQ(back, parts) << show(text) << "\n" << show(parts) << "\n" << show(back);
        ASSERT_EQ(uri::compose(back), text);
    }
}
