// "Server settings": a mailbox URI edited field by field, so that nobody has to write one
// by hand. The parts are held decoded; the mailbox dialog splits and composes the text.
#pragma once

#include <utility>

#include "dialogs/dialog.h"
#include "text/uri.h"

class uridlg : public dialog {
public:
    explicit uridlg(uri::parts parts) : parts(std::move(parts)) {}

    // Given before the dialog runs; the edited values after OK, unchanged after Cancel.
    uri::parts parts;

    void initialize() override;
    void finish(bool ok) override;
    bool command(WORD id, WORD code) override;

private:
    // Sets the protocol's default port, replacing what the field held.
    void choose(int item);
};
