// "Mailbox settings": creates or edits one mailbox, whose settings are the section named
// after it. OK writes the section at once, so the running program sees the change.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "dialogs/browser_signin.h"
#include "dialogs/dialog.h"
#include "dialogs/sounds.h"
#include "setting/mailboxkeys.h"
#include "text/uri.h"

class mailboxdlg : public dialog {
public:
    // An empty name creates a new mailbox. The sounds on offer come from `registry`, the
    // current user's registry unless a test gives its own; it must outlive the dialog.
    explicit mailboxdlg(std::string mailbox);
    mailboxdlg(std::string mailbox, const sound_registry& registry);

    // After OK, the name the mailbox now has.
    std::string name;
    // Readable name -> event name of the system sounds offered.
    sound_table sounds;

    void initialize() override;
    void finish(bool ok) override;
    bool command(WORD id, WORD code) override;
    bool other(UINT message, WPARAM wparam, LPARAM lparam) override;

    // The browser sign-in posts this when it is over.
    static constexpr UINT signin_done = WM_APP + 1;

private:
    void edit_server();
    void play();
    // Gives the section opened with a name that differs only in case the new spelling.
    void rename_section(const std::string& renamed);
    // The sign-in button: starts a browser sign-in, or cancels the one waiting.
    void sign_in();
    // Shows the button and its line when the server can sign in, with what they say now.
    void show_signin();
    // The sign-in the opened section holds still belongs to `server`: the same host and user.
    bool keeps_signin(uri::parts const& server) const;

    std::string _opened;
    // The keys of the opened section as it was; defaults for a new mailbox.
    setting::mailboxkeys _before;
    std::unique_ptr<browser_signin> _signin;
    // The refresh token of a sign-in made in this dialog; written with OK.
    std::optional<std::string> _token;
    const sound_registry& _registry;
};
