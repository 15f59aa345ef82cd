/*
 * Fetches message headers over POP3 one command at a time: after a command is written, status
 * reads its first line, and a multi-line answer must then be read to its end by list or header
 * before the next command. fetch compares the UIDL listing with the mailbox's cache and asks only
 * for messages not in it. The new mails and cache are built aside and swapped in under the lock.
 */
#include "mailbox/pop3.h"

#include "mailbox/header.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace {
bool has(std::vector<pop3::entry> const& caps, std::string const& key)
{
    return std::any_of(caps.begin(), caps.end(), [&](auto const& e) { return e.first == key; });
}
} // namespace

bool pop3::status(bool must)
{
    std::string const line = readline();
    // A bare "+OK" works too: find returns npos and substr keeps the whole line.
    bool const positive = line.substr(0, line.find(' ')) == "+OK";
    if (must && !positive) throw mailbox::error(line);
    return positive;
}

std::vector<pop3::entry> pop3::list(bool upper)
{
    std::vector<entry> out;
    // The end is tested before unstuffing, because a content line "." arrives as ".." and must not
    // end the list.
    for (std::string line = readline(); line != "."; line = readline()) {
        if (line.starts_with('.')) line.erase(0, 1);
        if (upper)
            for (char& c : line)
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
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
    for (std::string line = readline(); line != "."; line = readline()) {
        if (line.empty()) {
            // The rest must be drained, or the next status call would take a body line for its
            // answer.
            while (readline() != ".") {
            }
            break;
        }
        if (line.starts_with('.')) line.erase(0, 1);
        text += line;
        text += "\r\n";
    }
    return text;
}

bool pop3::login(uri::parts const& uri, std::string const& password)
{
    refuse_breaks(uri.user, "user name");
    refuse_breaks(password, "password");
    status(true);
    writeline("CAPA");
    // A refused CAPA is tolerated: login then goes on without knowing the capabilities.
    if (status(false)) {
        std::vector<entry> caps = list(true);
        // fetch recognises messages by their UIDs, so it cannot work without UIDL.
        if (!has(caps, "UIDL")) throw mailbox::error("server not support UIDL command");
        if (has(caps, "STLS") && !stream()->tls()) {
            writeline("STLS");
            status(true);
            // Whatever followed the +OK came in the clear; it answers nothing sent over TLS.
            buffer.clear();
            if (auto upgraded = stream()->starttls(uri.host)) install(std::move(upgraded));
            writeline("CAPA");
            status(true);
            caps = list(true);
        }
        if (!has(caps, "USER")) throw mailbox::error("login disabled");
    }
    check_tls();
    writeline("USER " + uri.user);
    status(true);
    writeline("PASS " + password);
    status(true);
    // POP3 has nothing like IDLE, so the mailbox has to be polled.
    return false;
}

void pop3::logout()
{
    writeline("QUIT");
    status(true);
}

int pop3::fetch(mailbox& box, uri::parts const& uri)
{
    bool const recent_only = uri.fragment == "recent";
    std::vector<mail> known, fresh;
    // Rebuilt from the current listing, so UIDs of messages gone from the server drop out.
    std::vector<std::string> cache;
    writeline("UIDL");
    status(true);
    // Looked up once per listed message: sets keep a large maildrop from costing n squared.
    std::unordered_set<std::string_view> const cached(box.cache.begin(), box.cache.end());
    auto const listed = by_uid(box.mails);
    // The whole listing is read before the first TOP is sent, since both answers arrive on the
    // same connection.
    for (auto const& [number, uid] : list(false)) {
        if (cached.contains(uid)) {
            cache.push_back(uid);
            continue;
        }
        writeline("TOP " + number + " 0");
        status(true);
        mail m;
        m.uid = uid;
        if (header::parse(m, header())) {
            // A message marked as read is cached and never asked for again.
            cache.push_back(uid);
        } else if (recent_only) {
            // Cached at once, so it is reported a single time: two new messages give 2 on this
            // fetch and 0 on the next.
            cache.push_back(uid);
            fresh.push_back(std::move(m));
        } else if (listed.contains(uid)) {
            // Unread and seen before: left out of the cache so that its Status is checked again
            // next time, but not counted as new.
            known.push_back(std::move(m));
        } else {
            fresh.push_back(std::move(m));
        }
    }
    int const result = static_cast<int>(fresh.size());
    for (mail& m : fresh) known.push_back(std::move(m));
    {
        // Both lists change together; an exception before this point leaves both as they were.
        std::lock_guard<std::mutex> hold(box.lock);
        box.mails.swap(known);
        box.cache.swap(cache);
    }
    return result;
}
