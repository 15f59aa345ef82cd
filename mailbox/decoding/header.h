// Decoding of the header fields the back-ends fetch for each new message: the Subject with
// its MIME encoded words, the display name of the sender, the Date and the Status.
//
// Everything here is tolerant of what servers and senders put in a header: what cannot be
// decoded is copied unchanged or left empty, 8-bit bytes pass through, and nothing throws
// except std::bad_alloc. All functions are pure; any thread may call them.
#pragma once

#include "mailbox/decoding/mail.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace header {

// A header block or a field value, and the read position in it.
struct cursor {
    std::string_view text;
    std::size_t position = 0;
};

// The field names parse() asks field() for, in the order of the indexes it reports.
inline constexpr std::string_view wanted[] = {"SUBJECT", "FROM", "DATE", "STATUS"};

// Fills message.subject (decoded, UTF-8), message.sender (the display name of the first
// author, UTF-8) and message.date (seconds since 1970 UTC, -1 when there is no readable Date)
// from a block of header lines separated by CR LF; message.uid is left alone. Returns true
// when a Status field marks the message as read. A repeated field counts as its last
// occurrence.
bool parse(mail& message, std::string_view block);

struct field_value {
    int index; // into names, -1 at the end of the block
    std::string value;
};
// The next field of the block whose name is one of `names` but for ASCII letter case, with its
// continuation lines joined (each line break dropped, the leading blank kept) and its value
// trimmed of spaces and tabs. Fields with other names are skipped.
field_value field(cursor& at, std::span<std::string_view const> names = wanted);

// The text with its MIME encoded words ("=?charset?B?...?=", "=?charset?Q?...?=") decoded to
// UTF-8. Blanks between two encoded words are dropped; words that cannot be decoded are kept
// as written.
std::string decode(std::string_view text);

// The display name of the first mailbox of a From value, UTF-8: the phrase before an angle
// address, else the comment, else the address itself. Empty when there is nothing usable.
std::string sender(std::string_view value);

// A Date value ("Sat, 01 Jan 2000 09:00:00 +0900") as seconds since 1970-01-01 00:00:00 UTC,
// or -1 when it does not follow that order or lies outside the years 1970 to 3000.
std::int64_t date(std::string_view value);

// The next RFC 822 lexical token at the cursor, a view into its text: an atom (dotted words
// are one token), a quoted string, a comment, a domain literal or a special. Comments are
// skipped unless keep_comments. Empty at the end.
std::string_view token(cursor& at, bool keep_comments);

} // namespace header
