/*
 * Exercises the dialog base class on the server dialog's resource, with a small subclass in place
 * of a real dialog. A test hands a probe to a testhost::host, sets field texts, clicks controls by
 * id and then checks the result, the balloon, the focus or what the probe stored. Some clicks make
 * the probe call a base class function from inside the dialog, so a field must be set before the
 * click that reads it. Modal boxes are opened by a posted click and answered from the test.
 */
#include <gtest/gtest.h>

#include "dialogs/dialog.h"
#include "dialogs/test_dialoghost.h"
#include "resources/resource.h"
#include "text/win32.h"

#include <stdexcept>

namespace {
// The server dialog's resource with behaviour of the test's own: the address is required,
// the path field's text decides what the other buttons do.
class probe : public dialog {
public:
    bool fail_initialize = false;
    // Starts as 0, which is neither IDYES nor IDNO, so an ask that stored nothing cannot pass for
    // an answer.
    int answer = 0;
    // Differs from the empty string of a cancelled file dialog, so a call that did not happen
    // shows up.
    std::string chosen = "unset";
    std::string read;
    // Where the focus was when the check refused the input, noted on the dialog's thread,
    // whose focus can move on later when another program's window takes activation.
    HWND refused_focus = nullptr;
    bool refused_balloon = false;

    void initialize() override
    {
        if (fail_initialize) throw std::runtime_error("initialize");
    }
    // The check runs before the base class ends the dialog: a refusal leaves by the exception,
    // dialog::finish is not reached and the dialog stays open.
    void finish(bool ok) override
    {
        try {
            check(ok);
        } catch (const dialog::abort&) {
            // The focus has moved and the balloon is up by the time the exception arrives here, so
            // both are noted before it is passed on.
            refused_focus = GetFocus();
            refused_balloon = balloon_visible();
            throw;
        }
        dialog::finish(ok);
    }
    virtual void check(bool ok)
    {
        if (ok && text(IDC_SERVER_HOST).empty())
            fail(IDC_SERVER_HOST, load_text(GetModuleHandleW(nullptr), IDS_REQUIRED));
    }
    bool command(WORD id, WORD code) override
    {
        // The controls stand in for buttons: only the host's clicks count, not the focus
        // and edit notifications they send by themselves.
        if (code != BN_CLICKED && id != IDC_SERVER_USER) return dialog::command(id, code);
        switch (id) {
        case IDC_SERVER_RECENT:
            answer = ask(text(IDC_SERVER_PATH));
            return true;
        case IDC_SERVER_USER:
            // Setting the field's text is enough to get here, as an edit field reports the change
            // with EN_CHANGE.
            if (code == EN_CHANGE && text(IDC_SERVER_USER) == "throw")
                throw std::runtime_error("x");
            return true;
        case IDC_SERVER_PORT_SPIN + 100:
            read = text(IDC_SERVER_PATH);
            return true;
        case IDC_SERVER_PROTOCOL:
            chosen = open_file(IDS_SOUND_FILTER, text(IDC_SERVER_PATH) == "quote", "Z:\\tmp");
            return true;
        default:
            return dialog::command(id, code);
        }
    }
    using dialog::spin;
};
} // namespace

// The last character is the separator and its first occurrence ends the caption, so the slash in
// 'a/b' stays in the message. When it occurs nowhere else there is no caption and the text is kept
// whole: "No caption/" is the message, slash included.
TEST(question, caption_and_message_split_at_the_last_character)
{
    struct row {
        std::string text, caption, message;
    } rows[] = {
        {"Confirm Mailbox Delete/Are you sure you want to delete 'a/b'?/", "Confirm Mailbox Delete",
         "Are you sure you want to delete 'a/b'?"},
        {"Title|Message|", "Title", "Message"},
        {"No caption/", "", "No caption/"},
        {"/Only message/", "", "Only message"},
        {"Caption//", "Caption", ""},
        {"", "", ""},
    };
    for (const auto& r : rows) {
        question q = split_question(r.text);
        EXPECT_EQ(q.caption, r.caption) << r.text;
        EXPECT_EQ(q.message, r.message) << r.text;
    }
}

TEST(dialog, ok_and_cancel_end_with_their_result)
{
    for (int button : {IDOK, IDCANCEL}) {
        probe p;
        testhost::host h(p, IDD_SERVER);
        h.set_text(IDC_SERVER_HOST, "mail.example.com");
        h.click(button);
        EXPECT_EQ(h.result(), button == IDOK ? 1 : 0);
    }
}

TEST(dialog, a_failed_check_keeps_the_dialog_open_with_the_field_selected_and_a_balloon)
{
    probe p;
    testhost::host h(p, IDD_SERVER);
    h.set_text(IDC_SERVER_HOST, "");
    h.set_text(IDC_SERVER_PATH, "some text");
    h.click(IDOK);
    EXPECT_TRUE(h.open());
    EXPECT_EQ(p.refused_focus, h.item(IDC_SERVER_HOST));
    EXPECT_EQ(h.balloon(), L"This item is required.");
    EXPECT_TRUE(p.refused_balloon);

    // Typing into any field is a command message, which takes the balloon away.
    h.set_text(IDC_SERVER_HOST, "m");
    EXPECT_FALSE(p.balloon_visible());

    // The check fails again on the same field with its whole text selected.
    h.set_text(IDC_SERVER_HOST, "");
    // Cleared so that the second refusal has to note both again; the values of the first would
    // pass otherwise.
    p.refused_focus = nullptr;
    p.refused_balloon = false;
    h.click(IDOK);
    EXPECT_EQ(p.refused_focus, h.item(IDC_SERVER_HOST));
    EXPECT_TRUE(p.refused_balloon);
    h.set_text(IDC_SERVER_HOST, "mail.example.com");
    h.click(IDOK);
    EXPECT_EQ(h.result(), 1);
}

TEST(dialog, the_failed_field_has_its_whole_text_selected)
{
    class selecting : public probe {
        void check(bool ok) override
        {
            // The selection runs from 0 to -1, the end of the text: for the nine characters of
            // "inbox/sub" the field reports 0 to 9.
            if (ok) fail(IDC_SERVER_PATH, "bad", 0, -1);
        }
    } p;
    testhost::host h(p, IDD_SERVER);
    h.set_text(IDC_SERVER_PATH, "inbox/sub");
    h.click(IDOK);
    EXPECT_TRUE(h.open());
    EXPECT_EQ(p.refused_focus, h.item(IDC_SERVER_PATH));
    EXPECT_EQ(h.selected(IDC_SERVER_PATH), std::make_pair(0, 9));
    EXPECT_EQ(h.balloon(), L"bad");
}

// Throws once from initialize and once from an edit notification; the dialog has to stay open
// after both and still end by Cancel.
TEST(dialog, exceptions_never_leave_the_procedure)
{
    probe failing;
    failing.fail_initialize = true;
    testhost::host h(failing, IDD_SERVER);
    EXPECT_TRUE(h.open());
    h.set_text(IDC_SERVER_USER, "throw");
    EXPECT_TRUE(h.open());
    h.set_text(IDC_SERVER_HOST, "mail.example.com");
    h.click(IDCANCEL);
    EXPECT_EQ(h.result(), 0);
}

TEST(dialog, text_reads_the_whole_text_however_long)
{
    probe p;
    testhost::host h(p, IDD_SERVER);
    // The lengths lie around 256 and 512, where a fixed buffer would cut the text. The differing
    // last character shows whether the end arrived, and an empty text has none to change.
    for (std::size_t length : {0u, 1u, 254u, 255u, 256u, 511u, 512u, 3000u}) {
        std::string expected(length, 'x');
        if (length) expected.back() = 'y';
        h.set_text(IDC_SERVER_PATH, expected);
        h.click(IDC_SERVER_PORT_SPIN + 100);
        EXPECT_EQ(p.read, expected) << length;
    }
}

TEST(dialog, spin_limits_the_arrows_but_not_what_is_typed)
{
    probe p;
    testhost::host h(p, IDD_SERVER);
    HWND spin = h.item(IDC_SERVER_PORT_SPIN);
    SendMessageW(spin, UDM_SETRANGE32, 0, 100);
    SendMessageW(spin, UDM_SETPOS32, 0, 99);
    EXPECT_EQ(h.text(IDC_SERVER_PORT), "99");
    // The first press goes from 99 to 100, the upper limit; the other two must change nothing.
    for (int i = 0; i < 3; ++i) {
        SendMessageW(h.item(IDC_SERVER_PORT), WM_KEYDOWN, VK_UP, 0);
        SendMessageW(h.item(IDC_SERVER_PORT), WM_KEYUP, VK_UP, 0);
    }
    EXPECT_EQ(h.text(IDC_SERVER_PORT), "100");
    h.set_text(IDC_SERVER_PORT, "500");
    EXPECT_EQ(h.text(IDC_SERVER_PORT), "500");
}

TEST(dialog, ask_shows_caption_and_message_and_answers_the_button)
{
    for (int button : {IDYES, IDNO}) {
        probe p;
        testhost::host h(p, IDD_SERVER);
        h.set_text(IDC_SERVER_PATH,
                   format_text(GetModuleHandleW(nullptr), IDS_CONFIRM_DELETE, "Work"));
        // Posted because ask does not return before the box is closed: a click that waited for its
        // handler would keep the test from answering the box.
        h.post_click(IDC_SERVER_RECENT);
        HWND box = h.nested();
        ASSERT_TRUE(box);
        EXPECT_EQ(testhost::text_of(box), "Confirm Mailbox Delete");
        EXPECT_EQ(testhost::text_of(GetDlgItem(box, 0xFFFF)),
                  "Are you sure you want to delete 'Work'?");
        EXPECT_TRUE(GetDlgItem(box, IDYES) && GetDlgItem(box, IDNO));
        PostMessageW(box, WM_COMMAND, button, 0);
        EXPECT_TRUE(testhost::wait_for([&] { return !IsWindow(box); }));
        // The box's window can be gone before ask has returned and its answer is stored, so the
        // dialog handles one more click before the answer is compared.
        h.click(IDC_SERVER_PORT_SPIN + 100);
        EXPECT_EQ(p.answer, button);
    }
}

namespace {
// Types the path into the open-file dialog over the host's dialog and presses its button;
// an empty path cancels.
void answer_file_dialog(testhost::host& h, const std::string& path)
{
    HWND box = h.nested();
    ASSERT_TRUE(box);
    if (path.empty()) {
        PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
    } else {
        HWND name = GetDlgItem(box, 0x480); // the file name field
        if (!name) name = GetDlgItem(box, 0x47c);
        ASSERT_TRUE(name);
        // The name is sent, so it is in the field before the posted OK is handled; posting OK lets
        // the test go on to wait for the box to close.
        SendMessageA(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
    EXPECT_TRUE(testhost::wait_for([&] { return !IsWindow(box); }));
}

std::string temp_file(const std::string& name)
{
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    std::string path = std::string(folder) + name;
    // Creates an empty file, or empties an old one, and closes it at once, so that the chosen path
    // names a file that exists.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(file);
    return path;
}
} // namespace

TEST(dialog, open_file_answers_the_chosen_path_quoted_when_asked)
{
    std::string spaced = temp_file("nurvo h9 chimes.wav");
    std::string bare = temp_file("nurvo_h9_chimes.wav");
    // Quotes appear only when they are asked for and the path has a space: the bare name stays
    // bare, and a cancelled dialog answers an empty string rather than a pair of quotes.
    struct row {
        std::string path;
        bool quote;
        std::string expected;
    } rows[] = {
        {"", false, ""},         {"", true, ""},
        {spaced, false, spaced}, {spaced, true, "\"" + spaced + "\""},
        {bare, true, bare},
    };
    for (const auto& r : rows) {
        probe p;
        testhost::host h(p, IDD_SERVER);
        h.set_text(IDC_SERVER_PATH, r.quote ? "quote" : "");
        h.post_click(IDC_SERVER_PROTOCOL);
        answer_file_dialog(h, r.path);
        h.click(IDC_SERVER_PORT_SPIN + 100);
        EXPECT_EQ(p.chosen, r.expected) << r.path << " " << r.quote;
    }
    DeleteFileA(spaced.c_str());
    DeleteFileA(bare.c_str());
}
