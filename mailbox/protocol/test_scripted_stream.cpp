#include "mailbox/protocol/test_scripted_stream.h"

#include "winsock/winsock.h"

#include <algorithm>
#include <cstring>
#include <string_view>

// These three are shared by the whole process, so what one test leaves in them is still there for
// the next.
std::vector<scripted_stream::connection> scripted_stream::connections;
std::deque<std::shared_ptr<scripted_stream::script>> scripted_stream::servers;
std::function<std::shared_ptr<scripted_stream::script>(scripted_stream::connection const&)>
    scripted_stream::serve;

namespace {
// WSAENOTSOCK: what a read on a socket closed under it reports.
constexpr int closed_socket = 10038;

// The tags of the commands written, in order: the first word of each line with a space.
std::vector<std::string> tags(std::string const& written)
{
    // A last line without its CRLF is not counted yet, and a line without a space gives no tag:
    // "a1 IDLE x\r\nDONE\r\na2 NOOP x\r\n" yields a1 and a2.
    std::vector<std::string> out;
    for (std::size_t at = 0; at < written.size();) {
        std::size_t const end = written.find("\r\n", at);
        if (end == std::string::npos) break;
        std::string_view const line(written.data() + at, end - at);
        if (std::size_t const space = line.find(' '); space != line.npos)
            out.emplace_back(line.substr(0, space));
        at = end + 2;
    }
    return out;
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

scripted_stream::script& scripted_stream::script::flood(std::size_t count, char byte)
{
    std::lock_guard<std::mutex> hold(_lock);
    _steps.push_back({kind::flood, std::string(1, byte), count});
    return *this;
}

std::vector<std::string> scripted_stream::script::bursts()
{
    std::lock_guard<std::mutex> hold(_lock);
    return _bursts;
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

void scripted_stream::close()
{
    // The flag is set under the lock that a held read waits with, so the wake-up cannot be missed.
    std::lock_guard<std::mutex> hold(_script->_lock);
    _script->closed = true;
    _script->_changed.notify_all();
}

std::size_t scripted_stream::read(char* buffer, std::size_t size)
{
    std::unique_lock<std::mutex> hold(_script->_lock);
    script& s = *_script;
    ++s.reads;
    // Set even when this read throws or returns 0, so the next write starts a new burst.
    s._read_since_write = true;
    if (s.closed) throw winsock::error(closed_socket);
    if (s._steps.empty()) return 0;
    script::step& next = s._steps.front();
    // The step stays in front until its count is used up: 10000 bytes read through a 4096-byte
    // buffer come as 4096, 4096 and 1808.
    if (next.what == script::kind::flood) {
        std::size_t const n = std::min(size, next.count);
        std::memset(buffer, next.bytes[0], n);
        next.count -= n;
        if (next.count == 0) s._steps.pop_front();
        return n;
    }
    // Tags are filled in when the step is read, not when it is queued, since the commands may be
    // written in between. With a1 and a2 written, "$ OK\r\n$ NO\r\n" becomes "a1 OK\r\na2 NO\r\n".
    // If no tag has been written, the "$" stays.
    if (next.what == script::kind::answer) {
        std::vector<std::string> const written = tags(s._written);
        std::string bytes;
        for (std::size_t at = 0; at < next.bytes.size();) {
            std::size_t const eol = next.bytes.find('\n', at);
            std::string line = next.bytes.substr(at, eol == std::string::npos ? eol : eol + 1 - at);
            if (line.starts_with("$ ") && !written.empty())
                line.replace(0, 1, written[std::min(s._answered++, written.size() - 1)]);
            bytes += line;
            at = eol == std::string::npos ? next.bytes.size() : eol + 1;
        }
        // Replaced in place by plain data, so a remainder left for the next read is not tagged a
        // second time.
        next = {script::kind::data, std::move(bytes)};
    }
    if (next.what == script::kind::timeout) {
        // Removed before the throw, so the read after the time-out goes on with the next step.
        s._steps.pop_front();
        throw winsock::timedout();
    }
    if (next.what == script::kind::hold) {
        s._holding = true;
        // Waiting releases the lock, which lets close, holding and write run meanwhile. The step
        // is never removed; only closing ends it.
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
    script& s = *_script;
    // With accept at 10, a write of 25 bytes records and returns 10, and the caller has to send
    // the rest; those further writes join the same burst as long as no read comes between.
    std::size_t const n = std::min(length, s.accept);
    s._written.append(data, n);
    if (s._read_since_write || s._bursts.empty()) s._bursts.emplace_back();
    s._bursts.back().append(data, n);
    s._read_since_write = false;
    return n;
}

std::unique_ptr<winsock::stream> scripted_stream::starttls(std::string const& host)
{
    if (_tls) return nullptr;
    std::lock_guard<std::mutex> hold(_script->_lock);
    _script->upgrades.push_back(host);
    return std::make_unique<scripted_stream>(_script, true);
}
