// What the whole-dialogue fuzz targets share: a server played from fuzzer bytes over the
// scripted stream, an endless tail that server can stream after its script, a meter of the
// heap the dialogue holds, and the check of every line the back-end wrote.
//
// Input: the first byte is the target's settings, its low three bits all set for a tail; the
// rest is the server's script, one read per step, steps split at byte 0xFF. An empty step is a
// receive time-out; in a step, a line beginning "$ " gets the tag of the last command written (so
// the fuzzer reaches past tagged completions).
#pragma once

#include "mailbox/protocol/backend.h"
#include "mailbox/protocol/test_scripted_stream.h"

#include "winsock/winsock.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

// The sanitizer runtimes' allocator hooks; weak, so a build without a sanitizer still links
// and only the written-line check runs there.
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*)(void const volatile*, std::size_t),
                                              void (*)(void const volatile*)) __attribute__((weak));
std::size_t __sanitizer_get_allocated_size(void const volatile*) __attribute__((weak));
}

namespace dialogue {
// A bounded reader holds the pending bytes, the line or response made of them and one copy
// on its way out, each a string with up to as much spare capacity again: six times the
// bound. Past that the heap is growing with what the server sends (a tail gets there when
// nothing bounds it).
constexpr std::size_t heap_limit = 6 * mailbox::backend::response_limit;

inline std::atomic<std::int64_t> held{0};
inline std::atomic<std::int64_t> base{0};
inline std::atomic<bool> metering{false};

inline void on_malloc(void const volatile*, std::size_t size)
{
    std::int64_t const now = held += static_cast<std::int64_t>(size);
    if (metering && now - base > static_cast<std::int64_t>(heap_limit)) {
        metering = false;
        std::fputs("dialogue: the heap held grew past six times the response bound\n", stderr);
        std::abort();
    }
}

inline void on_free(void const volatile* p)
{
    if (p) held -= static_cast<std::int64_t>(__sanitizer_get_allocated_size(p));
}

// Meters the heap from construction to destruction of one run.
struct meter {
    meter()
    {
        static bool const hooked = __sanitizer_install_malloc_and_free_hooks &&
                                   __sanitizer_get_allocated_size &&
                                   __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
        base = held.load();
        metering = hooked;
    }
    ~meter() { metering = false; }
};

// The tail: after the script is used up, its last step repeated, 128 MiB at most. A tail of
// complete lines ends after 2^21 line ends: a reader that keeps them all has grown past the
// meter's limit by then, and one that drops them would only spend the fuzzer's time. The
// step is laid out repeated in a block of 64 KiB or more, so a read of any size is one or two
// copies instead of a loop over its bytes.
struct tail {
    std::string block;
    std::size_t left = 0;
    std::size_t lines = std::size_t(1) << 21;
    std::size_t at = 0;

    void repeat(std::string_view step)
    {
        block.clear();
        while (block.size() < (std::size_t(64) << 10)) block += step;
        left = std::size_t(128) << 20;
    }

    std::size_t read(char* buffer, std::size_t size)
    {
        std::size_t n = 0;
        while (n < size && left > 0 && lines > 0) {
            std::size_t take = std::min({size - n, left, block.size() - at});
            char const* const from = block.data() + at;
            for (std::size_t i = 0; i < take;) {
                auto const* lf = static_cast<char const*>(std::memchr(from + i, '\n', take - i));
                if (!lf) break;
                i = static_cast<std::size_t>(lf - from) + 1;
                if (--lines == 0) take = i;
            }
            std::memcpy(buffer + n, from, take);
            n += take;
            left -= take;
            at = (at + take) % block.size();
        }
        return n;
    }
};

// The scripted stream, and the tail behind it; an upgrade keeps the tail.
class stream : public mailbox::backend::_stream {
public:
    stream(std::unique_ptr<mailbox::backend::_stream> inner, std::shared_ptr<tail> t)
        : _inner(std::move(inner)), _tail(std::move(t))
    {
    }
    void close() override { _inner->close(); }
    std::size_t read(char* buffer, std::size_t size) override
    {
        if (std::size_t const got = _inner->read(buffer, size)) return got;
        return _tail->read(buffer, size);
    }
    std::size_t write(char const* data, std::size_t length) override
    {
        return _inner->write(data, length);
    }
    bool tls() const override { return _inner->tls(); }
    std::unique_ptr<mailbox::backend::_stream> starttls(std::string const& host) override
    {
        auto upgraded = _inner->starttls(host);
        if (!upgraded) return nullptr;
        return std::make_unique<stream>(std::move(upgraded), _tail);
    }

private:
    std::unique_ptr<mailbox::backend::_stream> _inner;
    std::shared_ptr<tail> _tail;
};

struct server {
    std::shared_ptr<scripted_stream::script> script = std::make_shared<scripted_stream::script>();
    std::shared_ptr<tail> rest = std::make_shared<tail>();
    std::uint8_t settings = 0;

    server(std::uint8_t const* data, std::size_t size)
    {
        if (size == 0) return;
        settings = data[0];
        std::string_view const bytes(reinterpret_cast<char const*>(data) + 1, size - 1);
        std::string_view last;
        for (std::size_t at = 0; at <= bytes.size();) {
            std::size_t end = bytes.find('\xff', at);
            if (end == std::string_view::npos) end = bytes.size();
            std::string_view const step = bytes.substr(at, end - at);
            if (step.empty()) {
                if (end < bytes.size()) script->timeout();
            } else {
                script->answer(std::string(step));
                last = step;
            }
            at = end + 1;
        }
        if ((settings & 7) == 7 && !last.empty()) rest->repeat(last);
    }

    std::unique_ptr<mailbox::backend::_stream> connect()
    {
        return std::make_unique<stream>(std::make_unique<scripted_stream>(script), rest);
    }

    // Every write is whole lines, and no line holds a control byte: a server's bytes that
    // reached a command could otherwise end it and add one of their own.
    void check_written()
    {
        std::string const out = script->written();
        std::size_t at = 0;
        for (std::size_t eol; (eol = out.find("\r\n", at)) != std::string::npos; at = eol + 2)
            for (std::size_t i = at; i < eol; ++i)
                if (static_cast<unsigned char>(out[i]) < 0x20 || out[i] == 0x7F) {
                    std::fprintf(stderr, "dialogue: control byte 0x%02x in written line %.*s\n",
                                 static_cast<unsigned char>(out[i]), static_cast<int>(eol - at),
                                 out.data() + at);
                    std::abort();
                }
        if (at != out.size()) {
            std::fputs("dialogue: a write ended inside a line\n", stderr);
            std::abort();
        }
    }
};

// Runs one dialogue; the ways a hostile server may end it are failures, not faults.
template <typename Run> void play(Run&& run)
{
    try {
        run();
    } catch (mailbox::error const&) {
    } catch (winsock::error const&) {
    }
}
} // namespace dialogue
