// What tests and fuzz targets reach inside the IMAP4 back-end: the tag counter they start from
// 0 so tags are predictable, the response reader's steps one by one, and the pure helpers.
#pragma once

#include "mailbox/protocol/imap4.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Holds no state of its own: the functions that take an imap4 act on that very object, so a tag
// drawn or a response read here is gone for the back-end's later calls too.
struct imap4_test_peer {
    // Returns a reference, not a copy, so a test can set the counter as well as read it; the
    // reference must not outlive the back-end.
    static std::uint32_t& counter(imap4& b) { return b._counter; }
    static std::string tag(imap4& b) { return b.tag(); }
    static std::string receive(imap4& b) { return b.receive(); }
    static imap4::response parse(imap4& b, bool accept_bye) { return b.parse(accept_bye); }
    static std::string execute(imap4& b, std::string const& command, std::string const& want)
    {
        return b.execute(command, want);
    }
    // A caller that leaves out accept_bye gets false, whereas parse above has no default and makes
    // the caller choose.
    static imap4::response await(imap4& b, std::string const& tag,
                                 std::function<void(imap4::response const&)> const& seen,
                                 bool accept_bye = false)
    {
        return b.await(tag, seen, accept_bye);
    }
    static int scan(imap4& b, mailbox& box) { return b.scan(box); }
    static void wait(imap4& b) { b.wait(); }

    static bool number(std::string const& text, std::uint32_t& value)
    {
        return imap4::number(text, value);
    }
    static std::vector<std::string> sets(std::vector<std::uint32_t> const& uids, std::size_t most)
    {
        return imap4::sets(uids, most);
    }
    static std::string astring(std::string const& value) { return imap4::astring(value); }
    static std::string mailboxname(std::string const& path) { return imap4::mailboxname(path); }

    // Taken from the back-end's own constants, so tests that build inputs around these limits
    // follow when the limits change.
    static constexpr std::size_t set_bytes = imap4::set_bytes;
    static constexpr std::size_t ahead_bytes = imap4::ahead_bytes;
};
