// The text of the new-mail balloon, gathered per mailbox across fetch results that come
// in within the display time. Portable: plain strings and arithmetic.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// What one mailbox contributes: its lines, each ending with a line break.
struct balloonentry {
    std::string mailbox; // its name, unique among the mailboxes
    bool news = false;
    std::wstring text;
};

// Replaces the mailbox's entry in its place, or appends it.
void merge(std::vector<balloonentry>& entries, balloonentry entry);

struct balloontext {
    std::wstring text; // the entries joined, without the final line break
    bool news = false; // some entry announces new mail
};
balloontext join(const std::vector<balloonentry>& entries);

// The subject lines of a mailbox with `recent` new messages among `unseen`, at most
// `lines` of them: the new ones, which the list holds last. Answers the index of the
// first and the count.
struct subjectrange {
    std::size_t first = 0;
    std::size_t count = 0;
};
subjectrange subjects(std::size_t unseen, int recent, int lines);

// A subject as one balloon line: tabs become spaces.
std::wstring subjectline(std::wstring_view subject);

// The notification area takes at most 255 characters: a longer text is cut at its last
// line break among the first 256 characters, or else after 255.
std::wstring traycut(std::wstring_view text);
