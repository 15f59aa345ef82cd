/*
 * Reads a raw mail header block and fills in a message's subject, sender and date, returning
 * whether its status marks it as read. The block is walked with a cursor: each step finds the next
 * wanted field, joins its continuation lines and leaves the cursor at the following field, and the
 * value then goes to the decoder for its kind. Sender and date share one tokenizer, while subject
 * and sender text also pass through the encoded-word decoder, which carries charset state from one
 * word to the next. Malformed input does not throw here: an encoded word that cannot be decoded
 * stays as written, and an unreadable date becomes -1.
 */
#include "mailbox/decoding/header.h"

#include "mailbox/decoding/charset.h"
#include "text/ascii.h"
#include "text/base64.h"

#include <algorithm>
#include <optional>

namespace {

using std::string_view;
constexpr std::size_t npos = string_view::npos;

// These bytes end a plain token. The second set leaves out the dot, so that once a dot is met the
// token runs on through a whole dotted name.
constexpr string_view specials = "\t \"(),.:;<>@[\\]";
constexpr string_view specials_but_dot = "\t \"(),:;<>@[\\]";
// Any of these ends a charset or encoding name, but only '?' ends it validly; the others show that
// the "=?" was ordinary text.
constexpr string_view word_delimiters = "\t ()<>@,;:\"/[]?.=";
constexpr string_view months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool blank(char c)
{
    return c == ' ' || c == '\t';
}

string_view trim(string_view text)
{
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// The start of the next line that does not continue the current field.
std::size_t next_field(string_view block, std::size_t from)
{
    for (;;) {
        std::size_t const end = block.find("\r\n", from);
        if (end == npos) return block.size();
        from = end + 2;
        // A line that begins with a blank continues the field, so the search goes on past it.
        if (from >= block.size() || !blank(block[from])) return from;
    }
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<std::string> quoted_printable(string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // In a Q word an underscore stands for a space, since a real space would end the word.
        if (text[i] == '_') {
            bytes += ' ';
        } else if (text[i] == '=') {
            // An '=' needs two hex digits after it: "=E9" gives 14 and 9, joined to byte E9. A cut
            // or bad escape refuses the whole word rather than part of it.
            if (i + 2 >= text.size()) return std::nullopt;
            int const high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            bytes += static_cast<char>(high << 4 | low);
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

struct encoded_word {
    string_view charset, encoding, text;
    std::size_t end; // just after the closing "?="
};

// The encoded word whose "=?" is at `at`, if the bytes there make one.
std::optional<encoded_word> encoded_word_at(string_view text, std::size_t at)
{
    // For "=?UTF-8?Q?a?=" at 0, the charset spans 2 to 7, the encoding is at 8, the text at 10,
    // and the end is 13.
    std::size_t const charset = at + 2;
    std::size_t const charset_end = text.find_first_of(word_delimiters, charset);
    if (charset_end == npos || text[charset_end] != '?') return std::nullopt;
    std::size_t const encoding = charset_end + 1;
    std::size_t const encoding_end = text.find_first_of(word_delimiters, encoding);
    if (encoding_end == npos || text[encoding_end] != '?') return std::nullopt;
    std::size_t const encoded = encoding_end + 1;
    // The text may itself hold '=' and other delimiters, as Base64 padding does, so only a blank
    // or '?' stops it.
    std::size_t const encoded_end = text.find_first_of("\t ?", encoded);
    if (encoded_end == npos || text[encoded_end] != '?' || encoded_end + 1 >= text.size() ||
        text[encoded_end + 1] != '=')
        return std::nullopt;
    return encoded_word{text.substr(charset, charset_end - charset),
                        text.substr(encoding, encoding_end - encoding),
                        text.substr(encoded, encoded_end - encoded), encoded_end + 2};
}

// The converted text of a B or Q word, or nothing when it cannot be decoded.
std::optional<std::string> convert(charset::conversion_state& state, encoded_word const& word)
{
    if (word.encoding.size() != 1) return std::nullopt;
    char const encoding = text::upper(word.encoding[0]);
    if (encoding != 'B' && encoding != 'Q') return std::nullopt;
    // A charset the table does not know keeps the previous word's, which is how senders
    // that split one text over several words get read.
    std::uint32_t const codepage = charset::codepage(word.charset);
    // A new code page starts with mode 0, because a mode word means nothing to another converter.
    // The same code page keeps its mode, so a shifted run can go on in the next word.
    if (codepage != 0 && codepage != state.codepage) state = {codepage, 0};
    auto const bytes = encoding == 'B' ? text::unbase64(word.text) : quoted_printable(word.text);
    if (!bytes) return std::nullopt;
    // A refused conversion becomes "nothing", which lets the caller copy the word as written
    // instead of losing the whole header.
    try {
        return charset::to_utf8(state, *bytes);
    } catch (charset::error const&) {
        return std::nullopt;
    }
}

// The text is a view into the cursor's text and must not outlive it. An empty text means the end
// was reached.
struct lexeme {
    string_view text;
    bool closed = true; // false for a quoted string, comment or literal cut by the end
};

// The end of a quoted string, comment or domain literal opened at `from`; only comments
// nest.
std::size_t enclosed_end(string_view text, std::size_t from, char close, bool& closed)
{
    int depth = 1;
    for (std::size_t i = from + 1; i < text.size(); ++i) {
        // Skips the escaped byte, so that an escaped quote or bracket neither closes nor nests.
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == close) {
            if (--depth == 0) return i + 1;
        } else if (close == ')' && text[i] == '(') {
            ++depth;
        }
    }
    closed = false;
    return text.size();
}

std::size_t dotted_end(string_view text, std::size_t from)
{
    std::size_t const end = text.find_first_of(specials_but_dot, from);
    return end == npos ? text.size() : end;
}

// Skips blanks, then takes one token and moves the cursor behind it. Unless the end is reached,
// the token has at least one byte, and the loops of the callers rely on that to finish. "10:30"
// gives "10", ":" and "30", while "a.b.c" stays whole.
lexeme next_lexeme(header::cursor& at)
{
    string_view const text = at.text;
    std::size_t start = std::min(at.position, text.size());
    while (start < text.size() && blank(text[start])) ++start;
    lexeme found;
    std::size_t end = start;
    if (start < text.size()) {
        char const first = text[start];
        if (first == '"')
            end = enclosed_end(text, start, '"', found.closed);
        else if (first == '(')
            end = enclosed_end(text, start, ')', found.closed);
        else if (first == '[')
            end = enclosed_end(text, start, ']', found.closed);
        else if (first == '\\')
            end = std::min(start + 2, text.size());
        else if (first == '.')
            end = dotted_end(text, start + 1);
        else if (specials.find(first) != npos)
            end = start + 1;
        else {
            end = text.find_first_of(specials, start);
            if (end == npos)
                end = text.size();
            else if (text[end] == '.')
                end = dotted_end(text, end);
        }
    }
    at.position = end;
    found.text = text.substr(start, end - start);
    return found;
}

// The inner text of a quoted string or comment: each run between backslashes decoded on its
// own, each escaped byte taken as it is.
std::string unquote(lexeme const& quoted)
{
    // The caller must pass a token that starts with its opening quote or bracket. A token cut by
    // the end has no closing byte to remove.
    string_view inner = quoted.text.substr(1);
    if (quoted.closed) inner.remove_suffix(1);
    std::string text;
    for (;;) {
        std::size_t const escape = inner.find('\\');
        text += header::decode(inner.substr(0, escape));
        if (escape == npos) return text;
        // A backslash as the very last byte has nothing to escape and is dropped.
        if (escape + 1 < inner.size()) text += inner[escape + 1];
        inner.remove_prefix(std::min(escape + 2, inner.size()));
    }
}

// A run of decimal digits as a number, or nothing. Values beyond a million million are
// refused, which keeps the date arithmetic far from overflow.
std::optional<std::int64_t> number(string_view digits)
{
    if (digits.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > 1'000'000'000'000) return std::nullopt;
    }
    return value;
}

// Days from 1970-01-01 to the first of the month (1 to 12) of the proleptic Gregorian year.
std::int64_t days_to(std::int64_t year, int month)
{
    // Years are counted from March, which puts the leap day at the end: January and February
    // belong to the year before.
    year -= month <= 2;
    // Taking off 399 first makes the division round down for negative years too.
    std::int64_t const era = (year >= 0 ? year : year - 399) / 400;
    std::int64_t const of_era = year - era * 400;
    // Days from 1 March to the first of the month: March gives 0, January (1530 + 2) / 5 = 306.
    std::int64_t const of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5;
    std::int64_t const of_cycle = of_era * 365 + of_era / 4 - of_era / 100 + of_year;
    // 400 years have 146097 days, and 719468 days lie between 1 March of year 0 and 1970-01-01.
    // For January 1970 the year is 1969, era 4 and 369 within it: 584388 + 135080 - 719468 = 0.
    return era * 146097 + of_cycle - 719468;
}

// 3001-01-01 00:00:00 UTC.
constexpr std::int64_t year_3001 = 32535216000;

} // namespace

header::field_value header::field(cursor& at, std::span<std::string_view const> names)
{
    string_view const block = at.text;
    while (at.position < block.size()) {
        // Meeting the carriage return before a colon means the line has no field name, and it is
        // skipped with its continuation lines.
        std::size_t const stop = block.find_first_of(":\r", at.position);
        if (stop == npos) break;
        if (block[stop] == ':') {
            string_view const name = block.substr(at.position, stop - at.position);
            for (std::size_t i = 0; i < names.size(); ++i) {
                if (!text::same_letters(name, names[i])) continue;
                std::string value;
                std::size_t from = stop + 1;
                for (;;) {
                    // Only the line break is removed, and the blank that starts the next line
                    // stays: "a", a line break and " b" join to "a b".
                    std::size_t const end = block.find("\r\n", from);
                    value.append(block.substr(from, end == npos ? npos : end - from));
                    from = end == npos ? block.size() : end + 2;
                    if (from >= block.size() || !blank(block[from])) break;
                }
                at.position = from;
                return {static_cast<int>(i), std::string(trim(value))};
            }
        }
        at.position = next_field(block, at.position);
    }
    // With the cursor at the end and index -1, a caller looping on the position stops and no field
    // is taken by mistake.
    at.position = block.size();
    return {-1, {}};
}

std::string header::decode(std::string_view text)
{
    charset::conversion_state state;
    std::string decoded;
    // Input before `copied` has been dealt with; `search` is where to look for the next "=?". A
    // false start moves only `search`, so its bytes still come out later as plain text.
    std::size_t copied = 0, search = 0;
    for (;;) {
        std::size_t const start = text.find("=?", search);
        if (start == npos) return decoded.append(text.substr(copied));
        auto const word = encoded_word_at(text, start);
        if (!word) {
            search = start + 2;
            continue;
        }
        string_view const before = text.substr(copied, start - copied);
        // Blanks alone before an encoded word are dropped, so a text split over several words
        // joins without gaps. Other text is kept, blanks included, and clears the shift but not
        // the code page, which a later word with an unknown charset still uses.
        if (!std::all_of(before.begin(), before.end(), blank)) {
            decoded.append(before);
            state.mode = 0;
        }
        if (auto converted = convert(state, *word)) {
            decoded += *converted;
        } else {
            decoded.append(text.substr(start, word->end - start));
            state.mode = 0;
        }
        copied = search = word->end;
    }
}

std::string_view header::token(cursor& at, bool keep_comments)
{
    for (;;) {
        lexeme const found = next_lexeme(at);
        // The empty token at the end does not start with a bracket, so skipping comments cannot
        // loop there.
        if (keep_comments || !found.text.starts_with('(')) return found.text;
    }
}

std::string header::sender(std::string_view value)
{
    // `current` says which part receives text: the phrase first, the address after '<', and
    // `after` behind '>', which keeps trailing text out of the result.
    std::string phrase, address, after, comment;
    std::string* current = &phrase;
    cursor at{value};
    while (at.position < value.size()) {
        // Text up to the next structural byte is decoded in one piece, inner blanks included,
        // because the tokenizer would drop them.
        std::size_t stop = value.find_first_of("\"(,<>[\\", at.position);
        if (stop == npos) stop = value.size();
        *current += decode(value.substr(at.position, stop - at.position));
        at.position = stop;
        lexeme const found = next_lexeme(at);
        if (found.text.empty()) break;
        char const first = found.text[0];
        // Only the first mailbox counts.
        if (first == ',') break;
        if (first == '"')
            *current += unquote(found);
        else if (first == '(')
            comment = unquote(found);
        else if (first == '<')
            current = &address;
        else if (first == '>')
            current = &after;
        else if (first == '[')
            current->append(found.text);
        else if (first == '\\')
            current->append(found.text.substr(1));
    }
    string_view const name = trim(phrase), mailbox = trim(address), note = trim(comment);
    // The display name wins, then the comment, then the bare address. `"Shop" <a@b>` and `a@b
    // (Shop)` both give Shop; `<a@b>` gives a@b. Without angle brackets the address sits in the
    // phrase, so there the comment goes first.
    if (!mailbox.empty()) return std::string(!name.empty() ? name : !note.empty() ? note : mailbox);
    return std::string(!note.empty() ? note : name);
}

std::int64_t header::date(std::string_view value)
{
    cursor at{value};
    auto next = [&at] { return token(at, false); };
    string_view t1 = next(), t2 = next();
    // A comma in second place means a weekday came first; otherwise the two tokens already are day
    // and month.
    if (t2 == ",") {
        t1 = next();
        t2 = next();
    }
    auto const day = number(t1);
    // Month names must match exactly, capitals included; 12 means not found.
    auto const month = std::find(std::begin(months), std::end(months), t2) - std::begin(months);
    auto const year = number(next());
    auto const hour = number(next());
    if (!day || month == 12 || !year || !hour || next() != ":") return -1;
    auto const minute = number(next());
    if (!minute) return -1;
    string_view zone = next();
    std::optional<std::int64_t> second = 0;
    // Seconds are optional: without a second colon this token is already the zone.
    if (zone == ":") {
        second = number(next());
        zone = next();
    }
    // A two-digit year stays refused even where a huge day count would roll it into range.
    if (!second || *year < 1970 || *year > 3000) return -1;
    // "01 Jan 2000 09:00:00 +0900" gives 10957 days, or 946684800, plus 32400 for the hours; the
    // zone below takes the 32400 off again.
    std::int64_t const t = (days_to(*year, static_cast<int>(month) + 1) + *day - 1) * 86400 +
                           *hour * 3600 + *minute * 60 + *second;
    if (t < 0 || t >= year_3001) return -1;

    if (zone.empty()) return t;
    if (zone[0] == '+' || zone[0] == '-') {
        auto const digits = number(zone.substr(1));
        if (!digits) return -1;
        // The sign goes on before the split, and division rounds toward zero, so hours and minutes
        // both carry it: -0330 gives -3 and -30, and 12600 seconds are added.
        std::int64_t const z = zone[0] == '-' ? -*digits : *digits;
        return t - (z / 100 * 3600 + z % 100 * 60);
    }
    if (zone.size() == 3 && zone[2] == 'T' && (zone[1] == 'S' || zone[1] == 'D')) {
        std::size_t const region = string_view("ECMP").find(zone[0]);
        if (region != npos) {
            // The position in "ECMP" counts hours west of Eastern time, and daylight time adds
            // one: PDT is -5 - 3 + 1 = -7.
            std::int64_t const offset = -5 - static_cast<std::int64_t>(region) + (zone[1] == 'D');
            return t - offset * 3600;
        }
    }
    // Any other zone name is taken as UTC.
    return t;
}

bool header::parse(mail& message, std::string_view block)
{
    bool read = false;
    // Clearing first means that a field absent from the block reads as empty, or -1 for the date,
    // even when the message is filled a second time.
    message.subject.clear();
    message.sender.clear();
    message.date = -1;
    cursor at{block};
    while (at.position < block.size()) {
        auto const [index, value] = field(at);
        // The cases are the positions of the names in `wanted`: the list and this switch
        // change together. Each case assigns rather than keeps the first, so a repeated
        // field ends as its last occurrence, and a later Status without "R" unmarks the
        // message again.
        switch (index) {
        case 0:
            message.subject = decode(value);
            break;
        case 1:
            message.sender = sender(value);
            break;
        case 2:
            message.date = date(value);
            break;
        case 3:
            read = value.find('R') != std::string::npos;
            break;
        }
    }
    return read;
}
