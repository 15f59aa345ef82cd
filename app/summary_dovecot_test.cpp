// The summary window over what the real engine fetched from a Dovecot of its own
// (scripts/dovecot-fixture): rows of every mailbox in the configured order, decoded texts,
// and the mailer of the row's own mailbox.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "mailbox/engine/model.h"
#include "mailbox/engine/test_recorder.h"
#include "mailbox/protocol/test_dovecot.h"
#include "setting/repository.h"
#include "setting/test_memory.h"
#include "summary/local_time.h"
#include "summary/summarywindow.h"
#include "summary/test_listview.h"
#include "summary/test_summarywindow_peer.h"
#include "text/win32.h"
#include "winsock/test_network.h"

namespace {
testing::Environment* const sockets = testing::AddGlobalTestEnvironment(new test_network::session);

bool exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}
} // namespace

TEST(summary_dovecot, rows_of_the_fetched_mailboxes_open_their_own_mailer)
{
    test_dovecot server;
    ASSERT_TRUE(server.running()) << "no Dovecot: NURVO_ENGINE_DOVECOT";
    for (auto user : {"sue", "tom", "una"}) server.empty(user);
    // "Grüße aus 東京" as an encoded word.
    server.deliver("sue", "=?UTF-8?B?R3LDvMOfZSBhdXMg5p2x5Lqs?=");
    server.deliver("sue", "plain");
    server.deliver("una", "third");

    setting::memory settings;
    setting::repository* previous = setting::use(&settings);
    settings.storage("(preferences)")->write("summary", "0,0,0");
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string output =
        std::string(temp) + "nurvo-dovecot-mua-" + std::to_string(GetCurrentProcessId());
    DeleteFileA(output.c_str());
    char self[MAX_PATH];
    std::string mua(self, GetModuleFileNameA(nullptr, self, MAX_PATH));
    mua.erase(mua.rfind('\\'));
    mua.insert(mua.begin(), '"');
    mua += "\\summary_mua.exe\"";
    // Configured "work", "quiet", "home": not alphabetical, and the empty one in between.
    struct {
        const char *name, *user;
        std::string uri;
    } boxes[] = {
        {"work", "sue", "imap://sue@127.0.0.1:" + server.imap_port() + "/"},
        {"quiet", "tom", "pop://tom@127.0.0.1:" + server.pop3_port() + "/"},
        {"home", "una", "pop://una@127.0.0.1:" + server.pop3_port() + "/"},
    };
    for (const auto& b : boxes) {
        auto section = settings.storage(b.name);
        section->write("uri", b.uri);
        section->write("period", "15,0");
        // The fixture's certificate is not trusted in this Wine prefix, and the server offers
        // the TLS upgrade.
        section->write("verify", "0");
        section->write("passwd", server.password(b.user));
        section->write("mua", mua + " \"" + output + "-" + b.name + "\" " + b.name);
    }

    {
        recorder window;
        model engine(window, GetTickCount);
        window.fetch(engine, true);
        ASSERT_TRUE(pump_until([&] { return window.results > 0; }));
        ASSERT_EQ(window.log.back(), "results 3 3 work=2/2 quiet=0/0 home=1/1");

        summarywindow summary(engine.snapshots());
        HWND l = summarywindow_test_peer::list(summary).hwnd();
        // Sorted by mailbox in the configured order; within one mailbox in any order.
        std::map<std::wstring, std::wstring> expected = {
            {L"Grüße aus 東京", L"work"}, {L"plain", L"work"}, {L"third", L"home"}};
        ASSERT_EQ(SendMessageW(l, LVM_GETITEMCOUNT, 0, 0), 3);
        std::wstring date = to_wide(local_time_text(1797940800)); // 2026-12-22 12:00 UTC
        for (int row = 0; row < 3; ++row) {
            SCOPED_TRACE(row);
            std::wstring subject = cell(l, row, 0);
            ASSERT_EQ(expected.count(subject), 1u);
            EXPECT_EQ(cell(l, row, 1), L"Sender");
            EXPECT_EQ(cell(l, row, 2), date);
            EXPECT_EQ(cell(l, row, 3), expected[subject]);
            EXPECT_EQ(cell(l, row, 3), row < 2 ? L"work" : L"home");
        }

        // A double click on the "home" row starts home's mailer and closes the window.
        RECT r{};
        r.left = LVIR_LABEL;
        SendMessageW(l, LVM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r));
        POINT at{r.left + 5, (r.top + r.bottom) / 2};
        ClientToScreen(l, &at);
        SetCursorPos(at.x, at.y);
        INPUT input[4] = {};
        for (int i = 0; i < 4; ++i) {
            input[i].type = INPUT_MOUSE;
            input[i].mi.dwFlags = i % 2 ? MOUSEEVENTF_LEFTUP : MOUSEEVENTF_LEFTDOWN;
        }
        SendInput(4, input, sizeof(INPUT));
        HWND hwnd = summary.hwnd();
        EXPECT_TRUE(pump_until([&] { return !IsWindow(hwnd); }));
        EXPECT_TRUE(pump_until([&] { return exists(output + "-home"); }));
        std::ifstream in(output + "-home", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str(), "home\n");
        EXPECT_FALSE(exists(output + "-work"));
        EXPECT_FALSE(exists(output + "-quiet"));
        window.engine = nullptr;
    }
    for (const char* name : {"work", "quiet", "home"}) DeleteFileA((output + "-" + name).c_str());
    setting::use(previous);
}
