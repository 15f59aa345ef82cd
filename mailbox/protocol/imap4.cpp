#include "mailbox/protocol/imap4.h"

#include "mailbox/decoding/header.h"
#include "mailbox/oauth/sasl.h"
#include "text/base64.h"
#include "winsock/widen.h"

#include <set>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace {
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

// Modified UTF-7 is the Base64 of the UTF-16 units, high byte first.
std::string utf7_run(std::u16string_view units)
{
    std::string bytes;
    bytes.reserve(units.size() * 2);
    for (char16_t const u : units) {
        bytes += static_cast<char>(u >> 8);
        bytes += static_cast<char>(u & 0xFF);
    }
    return text::base64(bytes, text::base64_form::mailbox_name);
}
} // namespace

std::string imap4::astring(std::string const& value)
{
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

std::string imap4::mailboxname(std::string const& path)
{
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
            out += utf7_run(std::u16string_view(rest).substr(i, end - i));
            i = end;
        }
        out += '-';
    }
    return out;
}

namespace {
void complete(imap4::response const& r)
{
    if (r.keyword != "OK") throw mailbox::error(failure::kind::other, r.keyword + " " + r.text);
}

std::string const fields = " BODY.PEEK[HEADER.FIELDS (SUBJECT FROM DATE)]";
} // namespace

bool imap4::login(uri::parts const& uri, std::string const& password)
{
    refuse_breaks(uri.user, "user name");
    refuse_breaks(password, "password");
    refuse_breaks(uri.path, "mailbox path");
    response const greeting = parse(false);
    bool const preauth = greeting.keyword == "PREAUTH";
    if (greeting.tag != "*" || (!preauth && greeting.keyword != "OK"))
        throw mailbox::error(failure::kind::protocol, "server not IMAP4 compliant");
    // A greeting may carry the capabilities (RFC 3501), which saves a round trip.
    std::string caps;
    if (!code(greeting, "CAPABILITY", caps)) caps = execute("CAPABILITY", "CAPABILITY");
    if (!has(caps, "IMAP4") && !has(caps, "IMAP4REV1"))
        throw mailbox::error(failure::kind::protocol, "server not IMAP4 compliant");
    bool idle = has(caps, "IDLE");
    if (preauth) return idle;
    if (has(caps, "STARTTLS") && !stream()->tls()) {
        execute("STARTTLS", "");
        // Bytes that came after the OK were sent in the clear and are not the server's
        // answer to anything we will send over TLS.
        buffer.clear();
        if (auto upgraded = stream()->starttls(uri.host)) install(std::move(upgraded));
        caps = execute("CAPABILITY", "CAPABILITY");
        idle = false;
    }
    check_tls();
    idle = idle || has(caps, "IDLE");
    if (bearer) return authenticate(uri, caps, idle);
    if (has(caps, "LOGINDISABLED")) throw mailbox::error(failure::kind::other, "login disabled");
    // LOGIN goes out alone: Courier's login process hands the connection to the mail
    // process after LOGIN and drops whatever came behind it in the same write, so EXAMINE
    // and the first SEARCH follow its answer, together.
    std::string const t = tag();
    queue(t + " LOGIN" + astring(uri.user) + astring(password));
    std::string out;
    response const r = await(t, [&](response const& r) {
        code(r, "CAPABILITY", out);
        if (r.tag == "*" && r.keyword == "CAPABILITY") out = r.text;
    });
    if (r.keyword == "NO" || r.keyword == "BAD") throw mailbox::refused(r.keyword + " " + r.text);
    complete(r);
    if (!out.empty()) idle = has(out, "IDLE");
    return idle;
}

bool imap4::authenticate(uri::parts const& uri, std::string const& caps, bool idle)
{
    if (!has(caps, "AUTH=XOAUTH2") && !has(caps, "AUTH=OAUTHBEARER"))
        throw mailbox::error(failure::kind::no_oauth, "no OAuth mechanism");
    auto const m =
        has(caps, "AUTH=XOAUTH2") ? oauth::mechanism::xoauth2 : oauth::mechanism::oauthbearer;
    check_bearer_transport();
    bool const initial = has(caps, "SASL-IR");
    // A refused token is renewed once and tried again on the same connection: the server
    // may have revoked it early, or the clocks disagree about its end.
    for (int attempt = 0;; ++attempt) {
        std::string const message = bearer_message(m, uri.user, attempt > 0);
        std::string const t = tag();
        std::string const command = t + " AUTHENTICATE " + std::string(oauth::name(m));
        writeline(initial ? command + " " + message : command);
        bool sent = initial, answered_error = false;
        std::string out;
        response r;
        for (;;) {
            r = parse(false);
            if (r.tag == "*") {
                if (r.keyword == "CAPABILITY") out = r.text;
                continue;
            }
            if (r.tag != "+") break;
            // The first continuation asks for the message; one after it carries the server's
            // error, which the client must answer before the server says NO.
            if (!sent) {
                writeline(message);
                sent = true;
            } else if (!answered_error) {
                writeline(std::string(oauth::abort_response(m)));
                answered_error = true;
            } else {
                throw mailbox::error(failure::kind::protocol, "unexpected continuation");
            }
        }
        if (r.tag != t) throw mailbox::error(failure::kind::protocol, "unexpected tagged response");
        if (r.keyword == "OK") {
            code(r, "CAPABILITY", out);
            if (!out.empty()) idle = has(out, "IDLE");
            return idle;
        }
        if (r.keyword != "NO" && r.keyword != "BAD") complete(r);
        if (attempt > 0) throw mailbox::refused(r.keyword + " " + r.text);
    }
}

void imap4::logout()
{
    if (_logout.empty()) {
        execute("LOGOUT", "");
        return;
    }
    complete(await(std::exchange(_logout, {}), nullptr, true));
}

int imap4::fetch(mailbox& box, uri::parts const& uri)
{
    std::string const examine = tag();
    queue(examine + " EXAMINE" + astring(uri.path.empty() ? "INBOX" : mailboxname(uri.path)));
    search();
    std::uint32_t validity = 0;
    complete(await(examine, [&](response const& r) {
        std::string v;
        if (code(r, "UIDVALIDITY", v) && !number(v, validity)) validity = 0;
    }));
    _uidvalidity = validity;
    return scan(box);
}

int imap4::idle(mailbox& box)
{
    wait();
    return scan(box);
}

void imap4::note(response const& r)
{
    if (r.tag == "*" && (r.keyword == "EXISTS" || r.keyword == "RECENT" || r.keyword == "EXPUNGE"))
        _changed = true;
}

std::vector<std::string> imap4::sets(std::vector<std::uint32_t> const& uids, std::size_t most)
{
    std::vector<std::string> out;
    std::string set;
    for (std::size_t i = 0; i < uids.size();) {
        std::size_t j = i;
        while (j + 1 < uids.size() && uids[j + 1] == uids[j] + 1) ++j;
        std::string piece = std::to_string(uids[i]);
        if (j > i) piece += ':' + std::to_string(uids[j]);
        if (!set.empty() && set.size() + 1 + piece.size() > most)
            out.push_back(std::exchange(set, {}));
        if (!set.empty()) set += ',';
        set += piece;
        i = j + 1;
    }
    if (!set.empty()) out.push_back(std::move(set));
    return out;
}

std::unordered_map<std::uint32_t, mail> imap4::headers(std::vector<std::uint32_t> const& uids)
{
    std::unordered_map<std::uint32_t, mail> got;
    auto const take = [&](response const& r) {
        note(r);
        if (r.tag != "*" || r.keyword != "FETCH") return;
        cursor c(r.text);
        c.next();
        if (c.done() || r.text[c.position()] != '(')
            throw mailbox::error(failure::kind::protocol, r.text);
        cursor items(c.next(true));
        std::string uid, header;
        bool found = false;
        while (!items.done()) {
            std::string const name = items.next();
            std::string value = items.next();
            if (name == "UID") {
                uid = std::move(value);
            } else if (!found && name.size() >= 20 && name.starts_with("BODY[HEADER.FIELDS (")) {
                header = std::move(value);
                found = true;
            }
        }
        // A response without a UID, or for a message not asked for, is a flag change or
        // other news of another message.
        std::uint32_t v;
        if (!found || !number(uid, v) || !std::binary_search(uids.begin(), uids.end(), v) ||
            got.contains(v))
            return;
        mail m;
        m.uid = std::to_string(v);
        header::parse(m, header);
        got.emplace(v, std::move(m));
    };
    struct sent {
        std::string tag;
        std::size_t bytes;
    };
    std::vector<sent> ahead;
    std::size_t first = 0, bytes = 0;
    auto const answer_oldest = [&] {
        complete(await(ahead[first].tag, take));
        bytes -= ahead[first++].bytes;
    };
    std::vector<std::string> const all = sets(uids, set_bytes);
    for (std::size_t i = 0; i < all.size(); ++i) {
        std::string const t = tag();
        std::string const line = t + " UID FETCH " + all[i] + fields;
        while (first < ahead.size() && bytes + line.size() > ahead_bytes) answer_oldest();
        queue(line);
        ahead.push_back({t, line.size() + 2});
        bytes += line.size() + 2;
        if (i + 1 < all.size()) continue;
        if (follows == follow::idle) {
            _idle = tag();
            queue(_idle + " IDLE");
        } else if (follows == follow::logout) {
            _logout = tag();
            queue(_logout + " LOGOUT");
        }
    }
    while (first < ahead.size()) answer_oldest();
    return got;
}

int imap4::scan(mailbox& box)
{
    if (_search.empty()) search();
    std::string found;
    complete(await(std::exchange(_search, {}), [&](response const& r) {
        code(r, "SEARCH", found);
        if (r.tag == "*" && r.keyword == "SEARCH") found = r.text;
    }));
    _changed = false;
    std::vector<std::uint32_t> order;
    for (cursor c(found); !c.done();) {
        std::string const token = c.next();
        if (token.empty()) continue;
        std::uint32_t v;
        if (!number(token, v))
            throw mailbox::error(failure::kind::protocol, "invalid UID in SEARCH response");
        order.push_back(v);
    }
    // Under another UIDVALIDITY the server has numbered its messages afresh: no uid of the
    // list names the same message any more.
    bool const trusted = _uidvalidity == box.uidvalidity;
    auto const listed = by_uid(box.mails);
    std::vector<std::uint32_t> wanted;
    for (std::uint32_t const v : order)
        if (!trusted || !listed.contains(std::to_string(v))) wanted.push_back(v);
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    auto const got = headers(wanted);

    // After a renumbering a mail is known by what it says; a server that renumbers at every
    // session (Courier) must not announce the same mail again at every check.
    std::set<std::tuple<std::string_view, std::string_view, std::int64_t>> before;
    if (!trusted)
        for (mail const& m : box.mails) before.emplace(m.subject, m.sender, m.date);
    std::vector<mail> known, fresh;
    for (std::uint32_t const v : order) {
        std::string const uid = std::to_string(v);
        if (trusted) {
            if (auto const m = listed.find(uid); m != listed.end()) {
                known.push_back(*m->second);
                continue;
            }
        }
        // No header at all: the message went away between SEARCH and FETCH.
        auto const h = got.find(v);
        if (h == got.end()) continue;
        mail const& m = h->second;
        (before.contains({m.subject, m.sender, m.date}) ? known : fresh).push_back(m);
    }
    int const result = static_cast<int>(fresh.size());
    for (mail& m : fresh) known.push_back(std::move(m));
    {
        std::lock_guard<std::mutex> hold(box.lock);
        box.mails.swap(known);
        box.uidvalidity = _uidvalidity;
    }
    return result;
}

void imap4::wait()
{
    std::string t = std::exchange(_idle, {});
    if (t.empty()) {
        t = tag();
        writeline(t + " IDLE");
    }
    std::int64_t const start = now();
    // A change announced while the fetch was answered is not in the last SEARCH.
    bool changed = std::exchange(_changed, false), continued = false;
    response r;
    // A quiet connection leaves at the first receive time-out after 28 minutes, so the
    // server's own inactivity limit (30 minutes) is never reached.
    while (now() - start < 1680 && !(changed && continued)) {
        try {
            r = parse(false);
        } catch (mailbox::silent const&) {
            continue;
        }
        if (r.tag == "*") {
            changed = changed || r.keyword == "RECENT" || r.keyword == "EXISTS" ||
                      r.keyword == "EXPUNGE" || r.keyword == "FETCH";
        } else if (r.tag == "+") {
            if (continued)
                throw mailbox::error(failure::kind::protocol, "unexcepted continuation request");
            continued = true;
        } else {
            break;
        }
    }
    // A completion that came on its own has ended the IDLE already: a DONE after it would be
    // an unknown command, and its BAD would stand in for the answer to the next one.
    if (continued && (r.tag == "*" || r.tag == "+")) {
        // The next SEARCH goes out in the same write as DONE.
        queue("DONE");
        search();
        if (r.tag == "+") r = parse(false);
        while (r.tag == "*") r = parse(false);
    }
    if (r.tag != t) throw mailbox::error(failure::kind::protocol, "unexpected tagged response");
    complete(r);
}

void imap4::search()
{
    _search = tag();
    queue(_search + " UID SEARCH UNSEEN");
}
