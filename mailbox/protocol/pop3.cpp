#include "mailbox/protocol/pop3.h"

#include "mailbox/decoding/header.h"
#include "mailbox/oauth/sasl.h"
#include "text/ascii.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace {
bool has(std::vector<pop3::entry> const& caps, std::string const& key)
{
    return std::any_of(caps.begin(), caps.end(), [&](auto const& e) { return e.first == key; });
}

bool decimal(std::string const& text)
{
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// RFC 1939 unique ids are printable ASCII without spaces.
bool unique_id(std::string const& text)
{
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x21 && c <= 0x7e; });
}

// A line's bytes on the wire, with the CR LF that the reader takes off and writing adds.
std::size_t on_wire(std::string const& line)
{
    return line.size() + 2;
}

void within_limit(std::size_t held)
{
    if (held > mailbox::backend::response_limit)
        throw mailbox::error(failure::kind::too_long, "response too long");
}
} // namespace

bool pop3::status(bool must)
{
    std::string const line = readline();
    bool const positive = line.substr(0, line.find(' ')) == "+OK";
    if (must && !positive) throw mailbox::error(failure::kind::other, line);
    return positive;
}

void pop3::accepted()
{
    std::string const line = readline();
    if (line.substr(0, line.find(' ')) != "+OK") throw mailbox::refused(line);
}

std::vector<pop3::entry> pop3::list(bool upper)
{
    std::vector<entry> out;
    // Each entry costs its bookkeeping besides its bytes: a listing of very short lines must
    // not make us hold many times the limit.
    std::size_t held = 0;
    for (std::string line = readline(); line != "."; line = readline()) {
        held += on_wire(line) + sizeof(entry);
        within_limit(held);
        if (line.starts_with('.')) line.erase(0, 1);
        if (upper) text::upper_in_place(line);
        std::size_t const space = line.find(' ');
        if (space == std::string::npos) {
            out.emplace_back(std::move(line), std::string());
            continue;
        }
        std::size_t const value = line.find_first_not_of(' ', space);
        out.emplace_back(line.substr(0, space),
                         value == std::string::npos ? std::string() : line.substr(value));
    }
    return out;
}

std::string pop3::header()
{
    std::string text;
    // The dropped body counts too, so an endless response ends in a failure.
    std::size_t held = 0;
    for (std::string line = readline(); line != "."; line = readline()) {
        held += on_wire(line);
        within_limit(held);
        if (line.empty()) {
            for (std::string body = readline(); body != "."; body = readline()) {
                held += on_wire(body);
                within_limit(held);
            }
            break;
        }
        if (line.starts_with('.')) line.erase(0, 1);
        text += line;
        text += "\r\n";
    }
    return text;
}

std::vector<pop3::entry> pop3::capabilities(std::string const& host)
{
    writeline("CAPA");
    if (!status(false)) return {};
    std::vector<entry> caps = list(true);
    if (!has(caps, "UIDL"))
        throw mailbox::error(failure::kind::other, "server not support UIDL command");
    if (has(caps, "STLS") && !stream()->tls()) {
        writeline("STLS");
        status(true);
        // Whatever followed the +OK came in the clear; it answers nothing sent over TLS.
        buffer.clear();
        if (auto upgraded = stream()->starttls(host)) install(std::move(upgraded));
        writeline("CAPA");
        status(true);
        caps = list(true);
    }
    // An OAuth 2.0 login needs no USER command.
    if (!bearer && !has(caps, "USER")) throw mailbox::error(failure::kind::other, "login disabled");
    return caps;
}

bool pop3::login(uri::parts const& uri, std::string const& password)
{
    refuse_breaks(uri.user, "user name");
    refuse_breaks(password, "password");
    status(true);
    std::vector<entry> const caps = capabilities(uri.host);
    check_tls();
    _pipelining = has(caps, "PIPELINING");
    if (bearer) {
        authenticate(uri, caps);
        return false;
    }
    std::string const user = "USER " + uri.user, pass = "PASS " + password;
    // Nothing goes behind PASS: Courier's login process hands the connection to the mail
    // process after PASS and drops whatever came with it, so UIDL waits for PASS's answer.
    if (_pipelining) {
        // A refused USER fails with its own line; the answer to PASS behind it is not read.
        queue(user);
        writeline(pass);
        accepted();
        accepted();
    } else {
        writeline(user);
        accepted();
        writeline(pass);
        accepted();
    }
    return false;
}

void pop3::authenticate(uri::parts const& uri, std::vector<entry> const& caps)
{
    std::string mechanisms;
    for (auto const& [key, value] : caps)
        if (key == "SASL") mechanisms = " " + value + " ";
    bool const xoauth2 = mechanisms.find(" XOAUTH2 ") != std::string::npos;
    if (!xoauth2 && mechanisms.find(" OAUTHBEARER ") == std::string::npos)
        throw mailbox::error(failure::kind::no_oauth, "no OAuth mechanism");
    auto const m = xoauth2 ? oauth::mechanism::xoauth2 : oauth::mechanism::oauthbearer;
    check_bearer_transport();
    // A refused token is renewed once and tried again, as in IMAP4. The message goes on a
    // line of its own: a token outgrows the 255 bytes RFC 5034 allows the AUTH line.
    for (int attempt = 0;; ++attempt) {
        std::string const message = bearer_message(m, uri.user, attempt > 0);
        writeline("AUTH " + std::string(oauth::name(m)));
        std::string line = readline();
        if (line.starts_with('+') && !line.starts_with("+OK")) {
            writeline(message);
            line = readline();
            // A continuation now carries the server's error; answering it gets the -ERR.
            if (line.starts_with('+') && !line.starts_with("+OK")) {
                writeline(std::string(oauth::abort_response(m)));
                line = readline();
            }
        }
        auto const word = line.substr(0, line.find(' '));
        if (word == "+OK") return;
        if (word != "-ERR")
            throw mailbox::error(failure::kind::protocol, "unexpected response: " + line);
        if (attempt > 0) throw mailbox::refused(line);
    }
}

void pop3::logout()
{
    if (!_quit_sent) writeline("QUIT");
    status(true);
}

int pop3::fetch(mailbox& box, uri::parts const& uri)
{
    bool const recent_only = uri.fragment == "recent";
    writeline("UIDL");
    status(true);
    std::vector<entry> const listing = list(false);
    // Numbers go back to the server in TOP commands and ids into the settings file: a
    // listing that breaks their form fails as a whole rather than hiding a message.
    for (auto const& [number, uid] : listing) {
        if (!decimal(number))
            throw mailbox::error(failure::kind::protocol, "invalid message number");
        if (!unique_id(uid)) throw mailbox::error(failure::kind::protocol, "invalid unique id");
    }
    // Looked up once per listed message: sets keep a large maildrop from costing n squared.
    std::unordered_set<std::string_view> const cached(box.cache.begin(), box.cache.end());
    std::vector<std::string> tops;
    for (auto const& [number, uid] : listing)
        if (!cached.contains(uid)) tops.push_back("TOP " + number + " 0");

    // `ahead`: bytes of the commands written whose answers are not read yet, at most the
    // window (or one command, should a single one be longer). Without pipelining the window holds
    // one command; with it, the window is topped up whenever half of it has been answered, so the
    // server never runs dry while we read.
    std::size_t const window = _pipelining ? pipeline_window : 1;
    std::size_t sent = 0, answered = 0, ahead = 0;
    auto const top_up = [&] {
        for (std::size_t first = sent;
             sent < tops.size() && (sent == first || ahead + on_wire(tops[sent]) <= window);) {
            ahead += on_wire(tops[sent]);
            queue(tops[sent++]);
        }
        if (_pipelining && sent == tops.size()) {
            queue("QUIT");
            _quit_sent = true;
        }
        flush();
    };

    std::vector<mail> known, fresh;
    std::vector<std::string> cache;
    auto const listed = by_uid(box.mails);
    for (auto const& [number, uid] : listing) {
        if (cached.contains(uid)) {
            cache.push_back(uid);
            continue;
        }
        if (sent < tops.size() && ahead <= window / 2) top_up();
        status(true);
        mail m;
        m.uid = uid;
        bool const read = header::parse(m, header());
        ahead -= on_wire(tops[answered++]);
        if (read) {
            cache.push_back(uid);
        } else if (recent_only) {
            cache.push_back(uid);
            fresh.push_back(std::move(m));
        } else if (listed.contains(uid)) {
            known.push_back(std::move(m));
        } else {
            fresh.push_back(std::move(m));
        }
    }
    int const result = static_cast<int>(fresh.size());
    for (mail& m : fresh) known.push_back(std::move(m));
    {
        std::lock_guard<std::mutex> hold(box.lock);
        box.mails.swap(known);
        box.cache.swap(cache);
    }
    return result;
}
