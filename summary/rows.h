// What the summary list knows about its rows apart from their texts: each row's date and
// mailbox, reached through the row key the row got when it was inserted. The list control
// keeps the key as the item's parameter, so it survives every re-sort.
#pragma once

#include "mailbox/decoding/mail.h"
#include "summary/order.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace listing {
using key = std::uint64_t;

class rows {
public:
    // Appends the rows of one mailbox, in the order of `mails`, and returns the key of its
    // first row; the others follow without gaps. A mailbox without mail still gets a range, so
    // the ranges stay in the configured mailbox order.
    key add(std::string name, std::span<const mail> mails);

    std::size_t size() const { return _dates.size(); }
    // Seconds since 1970-01-01 UTC, or -1 for a row without a date or an unknown key.
    std::int64_t date(key row) const;
    // Position of the row's mailbox in the order the mailboxes were added.
    std::optional<std::size_t> mailbox(key row) const;
    // Name of the row's mailbox; empty for an unknown key.
    const std::string& name(key row) const;

    // Ordering by a key column (2 Date, 3 Mailbox): negative, zero or positive, already in the
    // sort's direction. A row without a date compares greater than every dated row, so it
    // comes last ascending and first descending; mailboxes keep their configured order.
    int compare(key a, key b, const order& sort) const;

private:
    struct range {
        key end;
        std::string name;
    };
    std::vector<std::int64_t> _dates;
    std::vector<range> _ranges;
};

// Whether a column sorts by row key (Date, Mailbox) rather than by the cell texts.
bool keyed(int column);
} // namespace listing
