// "Mailbox settings": creates or edits one mailbox, whose settings are the section named
// after it. OK writes the section at once, so the running program sees the change.
#pragma once

#include <string>

#include "dialogs/dialog.h"
#include "dialogs/sounds.h"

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

private:
    void edit_server();
    void play();
    // Gives the section opened with a name that differs only in case the new spelling.
    void rename_section(const std::string& renamed);

    std::string _opened;
    const sound_registry& _registry;
};
