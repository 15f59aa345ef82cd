#include "winsock/test_network.h"
#include "winsock/test_peers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "mailbox/protocol/backend.h"
#include "winsock/mailstream.h"

using namespace test_peers;

namespace {
auto* const environment = testing::AddGlobalTestEnvironment(new test_network::session);

struct test_backend : mailbox::backend {
    bool login(uri::parts const&, std::string const&) override { return false; }
    void logout() override {}
    int fetch(mailbox&, uri::parts const&) override { return 0; }
};

std::string error_of(std::function<void()> const& f)
{
    try {
        f();
    } catch (std::exception const& e) {
        return e.what();
    }
    return "";
}

// Waits for a call another thread is blocked in; a minute would mean the close never
// reached it and only the receive time-out ended it.
template <typename T> bool ends_soon(std::future<T>& blocked)
{
    return blocked.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
}
} // namespace

// Each certificate kind against each verification level, through a real TLS server. Levels
// outside 0 to 3 check as fully as 3.
TEST(connect_tls, verification_matrix)
{
    struct {
        char const* certificate;
        // Accepted at levels 0, 1, 2 and 3.
        bool accepted[4];
    } const cases[] = {
        {"server", {true, true, true, true}},
        {"other", {true, false, false, false}},
        {"expired", {true, true, false, false}},
        {"self", {true, true, true, false}},
        // Signed by a CA that is in no store, the server sending its certificate alone.
        {"private", {true, true, true, false}},
        // The intermediate between the leaf and the trusted CA is not sent, so the chain
        // cannot be completed; sent, it completes.
        {"chained", {true, true, true, false}},
        {"full-chain", {true, true, true, true}},
        // One bit of the signature is wrong.
        {"forged", {true, false, false, false}},
    };
    for (auto const& c : cases) {
        for (int const level : {0, 1, 2, 3, 7, -1}) {
            SCOPED_TRACE(std::string(c.certificate) + " at level " + std::to_string(level));
            bool const accepted = c.accepted[level >= 0 && level <= 3 ? level : 3];
            test_backend backend;
            std::string const error = error_of([&] {
                connect_tls(backend, "localhost", port(c.certificate), winsock::unspecified, level);
            });
            if (accepted) {
                EXPECT_EQ(error, "");
                ASSERT_NE(backend.stream(), nullptr);
                EXPECT_TRUE(backend.stream()->tls());
            } else {
                EXPECT_EQ(error, "invalid host");
                EXPECT_EQ(backend.stream(), nullptr);
            }
        }
    }
}

TEST(connect_tls, carries_traffic)
{
    test_backend backend;
    connect_tls(backend, "localhost", port("server"), winsock::ipv4, 3);
    // This peer answers every line reversed.
    auto* const stream = backend.stream();
    ASSERT_EQ(stream->write("hello\n", 6), 6u);
    std::string got;
    char buffer[16];
    while (got.size() < 6) {
        std::size_t const n = stream->read(buffer, sizeof buffer);
        ASSERT_GT(n, 0u);
        got.append(buffer, n);
    }
    EXPECT_EQ(got, "olleh\n");
}

TEST(connect_tls, silent_server_times_out_in_the_handshake)
{
    unsigned long const saved = winsock::timeout;
    winsock::timeout = 300;
    test_network::listener silent;
    test_backend backend;
    EXPECT_EQ(error_of([&] { connect_tls(backend, "127.0.0.1", silent.port(), 0, 3); }),
              "Timed out");
    EXPECT_EQ(backend.stream(), nullptr);
    winsock::timeout = saved;
}

TEST(connect_functions, replace_the_stream_only_once_connected)
{
    test_backend backend;
    connect_plain(backend, "127.0.0.1", port("scripted"), winsock::ipv4, 3);
    auto* const plain = backend.stream();
    ASSERT_NE(plain, nullptr);

    EXPECT_EQ(error_of([&] { connect_tls(backend, "localhost", port("other"), 0, 3); }),
              "invalid host");
    EXPECT_EQ(backend.stream(), plain);
    EXPECT_EQ(
        error_of([&] { connect_plain(backend, "127.0.0.1", test_network::closed_port(), 0, 3); }),
        "winsock error #10061");
    EXPECT_EQ(backend.stream(), plain);

    connect_tls(backend, "localhost", port("server"), winsock::unspecified, 3);
    ASSERT_NE(backend.stream(), nullptr);
    EXPECT_TRUE(backend.stream()->tls());
    EXPECT_EQ(backend.stream()->starttls("localhost"), nullptr);
}

TEST(starttls, upgrade_carries_encrypted_traffic_over_the_same_connection)
{
    test_backend backend;
    connect_plain(backend, "127.0.0.1", port("scripted"), winsock::ipv4, 3);
    EXPECT_FALSE(backend.stream()->tls());
    backend.writeline("upgrade");
    EXPECT_EQ(backend.readline(), "OK begin TLS");
    auto upgraded = backend.stream()->starttls("localhost");
    ASSERT_NE(upgraded, nullptr);
    EXPECT_TRUE(upgraded->tls());
    backend.install(std::move(upgraded));
    backend.writeline("PING");
    EXPECT_EQ(backend.readline(), "echo: PING");
}

TEST(starttls, refused_certificate_closes_the_connection)
{
    test_backend backend;
    connect_plain(backend, "localhost", port("scripted"), winsock::unspecified, 3);
    backend.writeline("upgrade-self");
    EXPECT_EQ(backend.readline(), "OK begin TLS");
    EXPECT_EQ(error_of([&] { backend.stream()->starttls("localhost"); }), "invalid host");
    // The plain stream handed its connection over and has none left.
    char buffer[4];
    EXPECT_THROW(backend.stream()->read(buffer, sizeof buffer), winsock::error);

    test_backend observer;
    connect_plain(observer, "127.0.0.1", port("scripted"), winsock::ipv4, 0);
    observer.writeline("report");
    EXPECT_EQ(observer.readline(), "closed");
}

TEST(cancel, ends_a_blocked_tls_read)
{
    test_backend backend;
    connect_tls(backend, "localhost", port("server"), winsock::unspecified, 0);
    auto blocked = std::async(std::launch::async, [&] {
        char buffer[16];
        return backend.stream()->read(buffer, sizeof buffer);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    backend.cancel();
    ASSERT_TRUE(ends_soon(blocked));
    EXPECT_THROW(blocked.get(), winsock::error);
    char buffer[4];
    EXPECT_THROW(backend.stream()->read(buffer, sizeof buffer), winsock::error);
    EXPECT_THROW(backend.stream()->write("x", 1), winsock::error);
}

// A server that accepts and never answers the handshake: cancelling must end connect_tls,
// which keeps the stream the back-end had; a back-end cancelled before fails at once.
TEST(cancel, ends_a_handshake_the_server_never_answers)
{
    test_network::listener silent;
    test_backend backend;
    auto blocked = std::async(std::launch::async, [&] {
        return error_of([&] { connect_tls(backend, "127.0.0.1", silent.port(), 0, 3); });
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    backend.cancel();
    ASSERT_TRUE(ends_soon(blocked));
    std::string const message = blocked.get();
    EXPECT_NE(message, "");
    EXPECT_NE(message, "Timed out");
    EXPECT_EQ(backend.stream(), nullptr);

    test_backend cancelled;
    cancelled.cancel();
    auto early = std::async(std::launch::async, [&] {
        return error_of([&] { connect_tls(cancelled, "127.0.0.1", silent.port(), 0, 3); });
    });
    ASSERT_TRUE(ends_soon(early));
    EXPECT_NE(early.get(), "");
}

// The server accepted STARTTLS and then says nothing: cancelling must reach the connection
// although it is in the middle of being handed to the TLS stream.
TEST(cancel, ends_an_upgrade_waiting_for_the_handshake)
{
    test_backend backend;
    connect_plain(backend, "127.0.0.1", port("scripted"), winsock::ipv4, 3);
    backend.writeline("upgrade-stall");
    EXPECT_EQ(backend.readline(), "OK begin TLS");
    auto blocked =
        std::async(std::launch::async, [&] { return backend.stream()->starttls("localhost"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    backend.cancel();
    ASSERT_TRUE(ends_soon(blocked));
    EXPECT_THROW(blocked.get(), winsock::error);
}

// A host that does not answer the TCP handshake: a stop reaches the connect of either kind
// through the stream being opened, long before the connect's own one-minute time-out, and
// the back-end is left without a stream. A back-end stopped before does not even try.
TEST(cancel, ends_a_connect_that_gets_no_answer)
{
    ASSERT_EQ(winsock::timeout, 60000u);
    test_network::full_backlog hanging;
    struct {
        char const* name;
        winsock::stream::connector connect;
    } const kinds[] = {{"plain", connect_plain}, {"tls", connect_tls}};
    for (auto const& kind : kinds) {
        SCOPED_TRACE(kind.name);
        test_backend backend;
        auto blocked = std::async(std::launch::async, [&] {
            return error_of([&] { kind.connect(backend, "127.0.0.1", hanging.port(), 0, 3); });
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        backend.cancel();
        ASSERT_EQ(blocked.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(blocked.get(), "winsock error #10004");
        EXPECT_EQ(backend.stream(), nullptr);

        test_network::listener server;
        test_backend cancelled;
        cancelled.cancel();
        EXPECT_EQ(error_of([&] { kind.connect(cancelled, "127.0.0.1", server.port(), 0, 3); }),
                  "winsock error #10004");
        EXPECT_EQ(cancelled.stream(), nullptr);
        EXPECT_FALSE(server.pending(300)) << "connected although stopped";
    }
}

// The network's own failures, as the failure a fetch ends with: the kind the transport threw
// them as, the message unchanged.
TEST(connect_functions, failures_carry_the_kind_they_were_thrown_as)
{
    auto caught = [](std::function<void()> const& f) {
        try {
            f();
        } catch (...) {
            return failure::caught();
        }
        return failure{failure::kind::other, "(no error)"};
    };
    using k = failure::kind;
    test_backend backend;
    EXPECT_EQ(caught([&] { connect_tls(backend, "localhost", port("other"), 0, 3); }),
              (failure{k::certificate, "invalid host"}));
    EXPECT_EQ(
        caught([&] { connect_plain(backend, "127.0.0.1", test_network::closed_port(), 0, 3); }),
        (failure{k::unreachable, "winsock error #10061"}));

    unsigned long const saved = winsock::timeout;
    winsock::timeout = 300;
    test_network::listener silent;
    EXPECT_EQ(caught([&] { connect_tls(backend, "127.0.0.1", silent.port(), 0, 3); }),
              (failure{k::no_answer, "Timed out"}));
    winsock::timeout = saved;

    // The peer takes the first handshake message and ends the stream.
    connect_plain(backend, "127.0.0.1", port("scripted"), winsock::ipv4, 3);
    backend.writeline("refuse-handshake");
    EXPECT_EQ(caught([&] { backend.stream()->starttls("localhost"); }),
              (failure{k::handshake, "SSPI error #0x80090318"}));
}
