// What the summary window keeps in the settings: its display time and transparency in
// "(preferences)", its sort, column widths and placement in "(summary)", and the mailer of
// each mailbox in the mailbox's section.
#pragma once

#include "setting/repository.h"
#include "summary/order.h"
#include "window/framework/keepvisible.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace listing {
struct preferences {
    int display; // seconds before the window closes itself; 0 or less keeps it open
    int percent; // transparency while the window is not active
};
// "summary": display time, the show-on-new-mail flag (read by the engine), transparency.
preferences read_preferences(const setting::storage& preferences);

order read_order(const setting::storage& summary);
// The saved widths up to the first empty field, at most `count` of them.
std::vector<int> read_widths(const setting::storage& summary, int count = 4);
// Left, top, right and bottom; each may be missing.
std::array<std::optional<int>, 4> read_window(const setting::storage& summary);

// "columns" and "sort", each written only when its text differs byte for byte from the
// stored one, so that opening and closing the window leaves the settings file alone.
void save_layout(setting::storage& summary, const order& sort, std::span<const int> widths);
void save_window(setting::storage& summary, const rectangle& window);

// "mua": the whole value, commas included, with its environment variables expanded.
std::string read_mailer(const setting::storage& mailbox);
} // namespace listing
