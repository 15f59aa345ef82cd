// The base of the settings dialogs. The caller creates a dialog object on the stack, fills
// in what it edits, runs it modally and reads the results back only after OK. Every dialog
// refuses bad input the same way: the field is focused and selected, a balloon points at it
// with the reason, the system beeps, and the OK handling stops with the dialog still open.
//
// A dialog object and its window belong to the thread that runs the dialog.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "window/framework/tooltips.h"

class dialog {
public:
    // Thrown by `fail` to stop the handler that found the bad value; it carries nothing,
    // because the balloon has already told the user why.
    struct abort {};

    dialog() = default;
    dialog(const dialog&) = delete;
    dialog& operator=(const dialog&) = delete;
    virtual ~dialog() = default;

    // Runs the dialog resource `resource` of the program's module modally: 1 after OK, 0
    // after Cancel or the close box. Throws win32::error when the dialog cannot be created.
    INT_PTR run(UINT resource, HWND owner);

    // The dialog's window; null until the dialog procedure has bound the object.
    HWND hwnd() const noexcept { return _hwnd; }

    virtual void initialize() {}
    // Ends the dialog with 1 for OK and 0 otherwise. Subclasses validate and store first.
    virtual void finish(bool ok);
    // OK (1) and Cancel (2) finish the dialog; every other control is not handled here.
    virtual bool command(WORD id, WORD code);
    virtual bool draw_item(WORD id, const DRAWITEMSTRUCT& item);
    // Any other message (a worker's WM_APP news); true when handled.
    virtual bool other(UINT message, WPARAM wparam, LPARAM lparam);

    // The control's whole text, however long.
    std::string text(int id) const;
    // Sets the up-down control's range to 0 ... max and its position to value; the control
    // writes the position into its buddy field.
    void spin(int id, int value, int max);
    // Focuses the control and selects its characters from first to last (0, -1: all).
    void select(int id, int first, int last);
    // Points the balloon at the control's centre with the message, and beeps.
    void balloon(int id, const std::string& message);
    // Widens the drop-down list of the combo box so that its longest item shows whole.
    void fit_list(int id);
    // select, then balloon, then throws `abort`.
    [[noreturn]] void fail(int id, const std::string& message, int first = 0, int last = -1);
    // A Yes/No question owned by the dialog: IDYES or IDNO. The text's last character
    // separates the caption from the message ("Caption/Message/").
    int ask(const std::string& text);
    // The path chosen in the open-file dialog, empty when cancelled. `filter` names a string
    // resource whose last character separates descriptions and patterns. With `quote`, a
    // path with spaces comes back in double quotes.
    std::string open_file(UINT filter, bool quote, const std::string& folder);

    bool balloon_visible() const noexcept { return _balloon_visible; }

private:
    friend INT_PTR CALLBACK dialog_proc(HWND, UINT, WPARAM, LPARAM);

    HWND _hwnd = nullptr;
    // Made at the first balloon; owned by the dialog window, whose end destroys the native
    // window under it.
    std::unique_ptr<balloontip> _balloon;
    bool _balloon_visible = false;
};

// The one procedure of every dialog; the creation parameter is the dialog object. No
// exception leaves it: a handler that throws leaves the dialog open as it is.
INT_PTR CALLBACK dialog_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

// Splits a question text at its last character into caption and message.
struct question {
    std::string caption;
    std::string message;
};
question split_question(const std::string& text);
