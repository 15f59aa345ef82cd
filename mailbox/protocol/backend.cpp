#include "mailbox/protocol/backend.h"

#include "winsock/winsock.h"

mailbox::backend::~backend() = default;

int mailbox::backend::idle(mailbox&)
{
    return 0;
}

std::size_t mailbox::backend::read_some(char* data, std::size_t size)
{
    if (!_current) throw error(failure::kind::other, "not connected");
    flush();
    std::size_t const got = _current->read(data, size);
    // A read of 0 is the server closing; asking again would only spin.
    if (got == 0) throw error(failure::kind::closed, "connection closed by server");
    return got;
}

std::string mailbox::backend::readline()
{
    // Whatever is queued goes out before an answer is looked for, even one already here.
    flush();
    std::size_t search = 1;
    for (;;) {
        while (search >= buffer.size()) {
            // The whole buffer is the line so far: a line of response_limit bytes may still
            // get its CR LF, one byte more may not.
            if (buffer.size() > response_limit + 1)
                throw error(failure::kind::too_long, "response too long");
            char chunk[1024];
            std::size_t got;
            try {
                got = read_some(chunk, sizeof chunk);
            } catch (winsock::timedout const&) {
                if (buffer.empty()) throw silent();
                throw;
            }
            buffer.append(chunk, got);
        }
        std::size_t const lf = buffer.find('\n', search);
        if (lf == std::string::npos) {
            search = buffer.size();
            continue;
        }
        if (buffer[lf - 1] == '\r') {
            std::string line = buffer.substr(0, lf - 1);
            buffer.erase(0, lf + 1);
            return line;
        }
        search = lf + 1;
    }
}

void mailbox::backend::writeline(std::string const& text)
{
    queue(text);
    flush();
}

void mailbox::backend::queue(std::string const& text)
{
    // The last guard against a value that would end a command line early and add one of its
    // own; server data is checked where it is parsed, this catches what slipped through.
    refuse_breaks(text, "command");
    _out += text;
    _out += "\r\n";
}

void mailbox::backend::flush()
{
    if (_out.empty()) return;
    if (!_current) throw error(failure::kind::other, "not connected");
    std::string const out = std::move(_out);
    _out.clear();
    std::size_t done = 0;
    while (done < out.size()) done += _current->write(out.data() + done, out.size() - done);
}

void mailbox::backend::check_tls() const
{
    if (require_tls && !(_current && _current->tls()))
        throw error(failure::kind::tls_gone, "the server no longer offers TLS");
}

void mailbox::backend::check_bearer_transport() const
{
    if (_current && _current->tls()) return;
    auto const local = _current ? _current->local() : std::string();
    if (local.starts_with("127.") || local == "::1") return;
    throw error(failure::kind::other, "a token goes only over TLS");
}

std::string mailbox::backend::bearer_message(oauth::mechanism m, std::string const& user,
                                             bool renew) const
{
    try {
        return oauth::initial_response(m, user, bearer(renew));
    } catch (std::invalid_argument const& e) {
        throw error(failure::kind::protocol, e.what());
    }
}

void mailbox::backend::refuse_breaks(std::string const& value, char const* what)
{
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
        throw error(failure::kind::other, std::string("invalid character in ") + what);
}

std::unordered_map<std::string_view, mail const*>
mailbox::backend::by_uid(std::vector<mail> const& mails)
{
    std::unordered_map<std::string_view, mail const*> index;
    index.reserve(mails.size());
    for (mail const& m : mails) index.emplace(m.uid, &m);
    return index;
}
