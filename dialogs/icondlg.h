// "Icon settings": every selectable icon set as one icon in a horizontally scrolling grid.
#pragma once

#include <string>
#include <utility>

#include "dialogs/dialog.h"
#include "window/icons/iconlist.h"

class icondlg : public dialog {
public:
    // The dialog owns the sets and their icons from here on.
    icondlg(iconlist sets, std::string spec) : spec(std::move(spec)), sets(std::move(sets)) {}

    // In: the setting text ("N,module") of the current set. Out, after OK: that of the chosen set.
    std::string spec;
    iconlist sets;

    void initialize() override;
    void finish(bool ok) override;
    bool command(WORD id, WORD code) override;
    bool draw_item(WORD id, const DRAWITEMSTRUCT& item) override;
};
