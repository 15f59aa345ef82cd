/*
 * Plays a queued script as the far end of a connection. A test fills the script with steps, read()
 * consumes them from the front, and write() records what the client sent. A stream and the one
 * starttls() makes from it share one script, so steps and records carry on across the upgrade. The
 * members lock the script's mutex, so a test can watch or close a stream while another thread is
 * in read().
 */
#include "mailbox/scripted_stream.h"

#include "winsock/winsock.h"

#include <algorithm>
#include <cstring>

std::vector<scripted_stream::connection> scripted_stream::connections;
std::deque<std::shared_ptr<scripted_stream::script>> scripted_stream::servers;

namespace {
// WSAENOTSOCK: what a read on a socket closed under it reports.
constexpr int closed_socket = 10038;

// Walks back from the newest complete line to one that contains a space and takes the word before
// it. A line without a space is passed over: "a1 IDLE" followed by "DONE" gives "a1". Text after
// the last CRLF is ignored, and without a match the tag is empty.
std::string last_tag(std::string const& written)
{
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < written.size();) {
        std::size_t const end = written.find("\r\n", at);
        if (end == std::string::npos) break;
        lines.push_back(written.substr(at, end - at));
        at = end + 2;
    }
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (std::size_t const space = it->find(' '); space != std::string::npos)
            return it->substr(0, space);
    return {};
}
} // namespace

scripted_stream::script& scripted_stream::script::say(std::string bytes)
{
    std::lock_guard<std::mutex> hold(_lock);
    _steps.push_back({kind::data, std::move(bytes)});
    return *this;
}

scripted_stream::script& scripted_stream::script::answer(std::string bytes)
{
    std::lock_guard<std::mutex> hold(_lock);
    _steps.push_back({kind::answer, std::move(bytes)});
    return *this;
}

scripted_stream::script& scripted_stream::script::timeout()
{
    std::lock_guard<std::mutex> hold(_lock);
    _steps.push_back({kind::timeout, {}});
    return *this;
}

scripted_stream::script& scripted_stream::script::hold()
{
    std::lock_guard<std::mutex> hold(_lock);
    _steps.push_back({kind::hold, {}});
    return *this;
}

bool scripted_stream::script::holding()
{
    std::lock_guard<std::mutex> hold(_lock);
    return _holding;
}

std::string scripted_stream::script::written()
{
    std::lock_guard<std::mutex> hold(_lock);
    return _written;
}

std::vector<std::string> scripted_stream::script::bursts()
{
    std::lock_guard<std::mutex> hold(_lock);
    return _bursts;
}

void scripted_stream::close()
{
    std::lock_guard<std::mutex> hold(_script->_lock);
    _script->closed = true;
    // Wakes a read that waits in a hold step, which then throws.
    _script->_changed.notify_all();
}

std::size_t scripted_stream::read(char* buffer, std::size_t size)
{
    std::unique_lock<std::mutex> hold(_script->_lock);
    script& s = *_script;
    ++s.reads;
    if (s.closed) throw winsock::error(closed_socket);
    if (s._steps.empty()) return 0;
    script::step& next = s._steps.front();
    // The tag is known only once the command was written, so it is filled in at the first read:
    // after "a1 NOOP", a line "$ OK" becomes "a1 OK".
    if (next.what == script::kind::answer) {
        std::string const tag = last_tag(s._written);
        std::string bytes;
        for (std::size_t at = 0; at < next.bytes.size();) {
            std::size_t const eol = next.bytes.find('\n', at);
            std::string line = next.bytes.substr(at, eol == std::string::npos ? eol : eol + 1 - at);
            if (line.starts_with("$ ")) line.replace(0, 1, tag);
            bytes += line;
            at = eol == std::string::npos ? next.bytes.size() : eol + 1;
        }
        // Turned into plain data in place, so a read too small for the whole answer continues it
        // without looking up the tag again.
        next = {script::kind::data, std::move(bytes)};
    }
    if (next.what == script::kind::timeout) {
        // Popped before the throw, so that the next read goes on with the following step.
        s._steps.pop_front();
        throw winsock::timedout();
    }
    if (next.what == script::kind::hold) {
        s._holding = true;
        // Waiting releases the mutex; otherwise close() and holding() would block.
        s._changed.wait(hold, [&] { return s.closed; });
        s._holding = false;
        throw winsock::error(closed_socket);
    }
    std::size_t const n = std::min(size, next.bytes.size());
    std::memcpy(buffer, next.bytes.data(), n);
    next.bytes.erase(0, n);
    if (next.bytes.empty()) s._steps.pop_front();
    return n;
}

std::size_t scripted_stream::write(char const* data, std::size_t length)
{
    std::lock_guard<std::mutex> hold(_script->_lock);
    if (_script->closed) throw winsock::error(closed_socket);
    std::size_t const n = std::min(length, _script->accept);
    _script->_written.append(data, n);
    // A burst joins the writes between two reads: "a", "b", a read, then "c" gives "ab" and "c".
    if (_script->_bursts.empty() || _script->_burst_reads != _script->reads) {
        _script->_bursts.emplace_back();
        _script->_burst_reads = _script->reads;
    }
    _script->_bursts.back().append(data, n);
    return n;
}

std::unique_ptr<mailbox::backend::_stream> scripted_stream::starttls(std::string const& host)
{
    if (_tls) return nullptr;
    std::lock_guard<std::mutex> hold(_script->_lock);
    _script->upgrades.push_back(host);
    return std::make_unique<scripted_stream>(_script, true);
}
