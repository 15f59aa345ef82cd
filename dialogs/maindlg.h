// "Settings - nurvo": the mailboxes with New, Edit and Delete, and the general preferences.
// Mailbox changes are written by the mailbox dialog and by Delete at once; the preferences
// and the startup shortcut only by OK.
#pragma once

#include <string>

#include "dialogs/dialog.h"
#include "text/win32handle.h"

class maindlg : public dialog {
public:
    // The spec text of the chosen icon set; empty for the program's own first set.
    std::string spec;

    void initialize() override;
    void finish(bool ok) override;
    bool command(WORD id, WORD code) override;

    // The selected mailbox's name; empty when none is selected.
    std::string selected_mailbox() const;
    void update_buttons();
    void enable_size(bool on);
    void edit_mailbox(bool edit);
    void delete_mailbox();
    void choose_icon();

private:
    // Puts the chosen set's icon on the icon button.
    void show_preview();

    // The picture on the icon button, which does not own it.
    win32::icon _preview;
    // The size of the chosen set's icons: what "Size:" means when it is not checked.
    int _preview_size = 64;
};
