/*
 * Speaks the client side of IMAP4: it logs in, lists unseen mail and waits for changes with IDLE.
 * login returns whether the server offers IDLE. fetch opens the mailbox read-only and scans it;
 * idle waits first and then scans again, so it needs an earlier fetch on the same connection. scan
 * keeps the mails it already has by UID, downloads headers for the rest and swaps the new list in
 * under the mailbox's lock.
 */
#include "mailbox/imap4.h"

#include "mailbox/header.h"
#include "winsock/widen.h"

#include <string_view>
#include <vector>

namespace {
// Compares whole words, so "IMAP4" is not found in a list that only has "IMAP4REV1"; login asks
// for both.
bool has(std::string const& list, std::string_view word)
{
    imap4::cursor c(list);
    while (!c.done())
        if (c.next() == word) return true;
    return false;
}

bool printable(char16_t c)
{
    return c >= 0x20 && c <= 0x7E;
}

// Writes UTF-16 units as a big-endian bit stream, six bits per character and without "=" padding.
// U+00E9 splits into 000000, 001110 and 1001; the last group is filled up to 100100, which gives
// "AOk".
void base64(std::u16string_view units, std::string& out)
{
    // Modified base64: the last character is a comma, because a slash is a common separator in
    // mailbox names.
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+,";
    unsigned bits = 0;
    int count = 0;
    for (char16_t const u : units) {
        bits = bits << 16 | u;
        count += 16;
        while (count >= 6) {
            count -= 6;
            out += alphabet[(bits >> count) & 63];
        }
        // Keeps only the 0, 2 or 4 bits not yet written, so at most 20 bits are in use after the
        // next unit.
        bits &= (1u << count) - 1;
    }
    if (count > 0) out += alphabet[(bits << (6 - count)) & 63];
}
} // namespace

// The result starts with a space, so that calls can be appended straight to a command name. Quotes
// and backslashes are escaped, but line breaks are not; login refuses those beforehand.
std::string imap4::astring(std::string const& value)
{
    // An atom needs at least one character, so an empty value is sent as a pair of quotes.
    bool atom = !value.empty();
    for (char const c : value)
        if (c < 0x21 || c > 0x7E || std::string_view("(){%*\"\\").find(c) != std::string::npos)
            atom = false;
    if (atom) return " " + value;
    std::string out = " \"";
    for (char const c : value) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + '"';
}

// Encodes an ANSI path in IMAP's modified UTF-7: "A&B" becomes "A&-B", and a lone U+00E9 becomes
// "&AOk-".
std::string imap4::mailboxname(std::string const& path)
{
    // The leading plain ASCII is copied as it is; a path with nothing else never needs widening.
    std::size_t plain = 0;
    while (plain < path.size() && printable(static_cast<unsigned char>(path[plain])) &&
           path[plain] != '&')
        ++plain;
    std::string out = path.substr(0, plain);
    if (plain == path.size()) return out;
    std::u16string const rest = widen_ansi(std::string_view(path).substr(plain));
    for (std::size_t i = 0; i < rest.size();) {
        if (printable(rest[i]) && rest[i] != u'&') {
            out += static_cast<char>(rest[i++]);
            continue;
        }
        out += '&';
        if (rest[i] == u'&') {
            ++i;
        } else {
            // "&" is never encoded: it ends the run and is written as "&-" of its own.
            std::size_t end = i;
            while (end < rest.size() && !printable(rest[end])) ++end;
            base64(std::u16string_view(rest).substr(i, end - i), out);
            i = end;
        }
        out += '-';
    }
    return out;
}

bool imap4::login(uri::parts const& uri, std::string const& password)
{
    refuse_breaks(uri.user, "user name");
    refuse_breaks(password, "password");
    refuse_breaks(uri.path, "mailbox path");
    response const greeting = parse(false);
    bool const preauth = greeting.keyword == "PREAUTH";
    if (greeting.tag != "*" || (!preauth && greeting.keyword != "OK"))
        throw mailbox::error("server not IMAP4 compliant");
    std::string caps = execute("CAPABILITY", "CAPABILITY");
    if (!has(caps, "IMAP4") && !has(caps, "IMAP4REV1"))
        throw mailbox::error("server not IMAP4 compliant");
    bool idle = has(caps, "IDLE");
    if (preauth) return idle;
    if (has(caps, "STARTTLS") && !stream()->tls()) {
        execute("STARTTLS", "");
        // Bytes that came after the OK were sent in the clear and are not the server's
        // answer to anything we will send over TLS.
        buffer.clear();
        if (auto upgraded = stream()->starttls(uri.host)) install(std::move(upgraded));
        // Asked again because a server may offer different capabilities once TLS is on; the IDLE
        // answer from before is dropped with the old list.
        caps = execute("CAPABILITY", "CAPABILITY");
        idle = false;
    }
    check_tls();
    // Tested only after the upgrade, since servers commonly announce LOGINDISABLED just until TLS
    // is on.
    if (has(caps, "LOGINDISABLED")) throw mailbox::error("login disabled");
    idle = idle || has(caps, "IDLE");
    std::string const out = execute("LOGIN" + astring(uri.user) + astring(password), "CAPABILITY");
    // A capability list sent with the LOGIN answer replaces the earlier one; without it the
    // earlier answer stands.
    if (!out.empty()) idle = has(out, "IDLE");
    return idle;
}

void imap4::logout()
{
    execute("LOGOUT", "");
}

int imap4::fetch(mailbox& box, uri::parts const& uri)
{
    execute("EXAMINE" + astring(uri.path.empty() ? "INBOX" : mailboxname(uri.path)), "");
    return scan(box);
}

int imap4::idle(mailbox& box)
{
    wait();
    return scan(box);
}

int imap4::scan(mailbox& box)
{
    std::vector<mail> known, fresh;
    cursor uids(execute("UID SEARCH UNSEEN", "SEARCH"));
    // Mails that SEARCH no longer lists, because they were read or removed elsewhere, are not
    // copied to known and so disappear with the swap.
    auto const listed = by_uid(box.mails);
    while (!uids.done()) {
        std::string const uid = uids.next();
        if (uid.empty()) continue;
        if (auto const m = listed.find(uid); m != listed.end()) {
            known.push_back(*m->second);
            continue;
        }
        // PEEK leaves the message unseen on the server; a plain BODY fetch would mark it as read.
        std::string const data =
            execute("UID FETCH " + uid + " BODY.PEEK[HEADER.FIELDS (SUBJECT FROM DATE)]", "FETCH");
        // No FETCH data at all: the message went away between SEARCH and FETCH.
        if (data.empty()) continue;
        cursor c(data);
        // Skips the first word, after which the parenthesised item list has to start.
        c.next();
        if (c.done() || data[c.position()] != '(') throw mailbox::error(data);
        cursor items(c.next(true));
        // Items are name and value pairs in the server's order, so others such as UID may come
        // before the header.
        while (!items.done()) {
            std::string const name = items.next();
            std::string const value = items.next();
            if (name.size() >= 20 && name.starts_with("BODY[HEADER.FIELDS (")) {
                mail m;
                m.uid = uid;
                // The result is not needed here: SEARCH UNSEEN has already picked the unread
                // messages.
                header::parse(m, value);
                fresh.push_back(std::move(m));
                break;
            }
        }
    }
    int const result = static_cast<int>(fresh.size());
    for (mail& m : fresh) known.push_back(std::move(m));
    {
        // Held for the swap alone, not during network traffic. An exception earlier leaves the old
        // list in place, and the old mails are destroyed after the lock is released.
        std::lock_guard<std::mutex> hold(box.lock);
        box.mails.swap(known);
    }
    return result;
}

void imap4::wait()
{
    std::string const t = tag();
    writeline(t + " IDLE");
    std::int64_t const start = now();
    // Both are needed to leave early: a change may be reported before the "+", but DONE may only
    // follow the "+".
    bool changed = false, continued = false;
    response r;
    // A quiet connection leaves at the first receive time-out after 28 minutes, so the
    // server's own inactivity limit (30 minutes) is never reached.
    while (now() - start < 1680 && !(changed && continued)) {
        try {
            r = parse(false);
        } catch (mailbox::silent const&) {
            // A receive time-out is no failure here; it only gives the loop a chance to check the
            // elapsed time.
            continue;
        }
        if (r.tag == "*") {
            changed = changed || r.keyword == "RECENT" || r.keyword == "EXISTS" ||
                      r.keyword == "EXPUNGE" || r.keyword == "FETCH";
        } else if (r.tag == "+") {
            if (continued) throw mailbox::error("unexcepted continuation request");
            continued = true;
        } else {
            break;
        }
    }
    // A completion that came on its own has ended the IDLE already: a DONE after it would be
    // an unknown command, and its BAD would stand in for the answer to the next one.
    if (continued && (r.tag == "*" || r.tag == "+")) {
        writeline("DONE");
        // Reports that crossed with DONE are read past up to the tagged answer. The scan that
        // follows in idle picks up what they announced.
        if (r.tag == "+") r = parse(false);
        while (r.tag == "*") r = parse(false);
    }
    if (r.tag != t) throw mailbox::error("unexpected tagged response");
    if (r.keyword != "OK") throw mailbox::error(r.keyword + " " + r.text);
}
