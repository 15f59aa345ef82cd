// The summary list's sort: which column and which way, as clicked and as saved in
// "(summary)" "sort".
#pragma once

#include <optional>
#include <string>

namespace listing {
struct order {
    int column = 3;    // 0 Subject, 1 Sender, 2 Date, 3 Mailbox; other values sort as text
    int direction = 1; // 1 ascending, -1 descending

    // The saved fields; an absent one keeps its default, a direction keeps only its sign.
    static order saved(std::optional<int> column, std::optional<int> direction);
    // The order after a click on a column header: the same column again reverses it, another
    // column starts ascending.
    order clicked(int column) const;
    // The settings text, "column,direction".
    std::string text() const;
};

// Locale-aware, case-insensitive comparison of two cell texts: negative, zero or positive.
using text_compare = int (*)(const std::wstring&, const std::wstring&);

// The platform's comparison: lstrcmpiW on Windows, a plain case-folding one elsewhere.
int locale_compare(const std::wstring& a, const std::wstring& b);

// The comparison of two Subject or Sender cells in the direction of `sort`.
int compare_texts(const std::wstring& a, const std::wstring& b, const order& sort,
                  text_compare compare);
} // namespace listing
