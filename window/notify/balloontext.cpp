/*
 * Builds the balloon text from per-mailbox entries: merge keeps one entry for each mailbox, join
 * concatenates them in order, and traycut shortens a text to the tray's limit. The subject helpers
 * pick a range of messages and clean single lines.
 */
#include "window/notify/balloontext.h"

#include <algorithm>

void merge(std::vector<balloonentry>& entries, balloonentry entry)
{
    auto same = [&](const balloonentry& e) { return e.mailbox == entry.mailbox; };
    auto found = std::find_if(entries.begin(), entries.end(), same);
    if (found != entries.end())
        *found = std::move(entry);
    else
        entries.push_back(std::move(entry));
}

balloontext join(const std::vector<balloonentry>& entries)
{
    balloontext result;
    for (const balloonentry& e : entries) {
        result.text += e.text;
        result.news = result.news || e.news;
    }
    if (!result.text.empty() && result.text.back() == L'\n') result.text.pop_back();
    return result;
}

subjectrange subjects(std::size_t unseen, int recent, int lines)
{
    if (recent <= 0 || lines <= 0) return {unseen, 0};
    // Both ints are positive here, so the casts cannot wrap. With 8 unseen, 5 recent and 3 lines
    // the count is 3 and the first index 5.
    std::size_t count =
        std::min({unseen, static_cast<std::size_t>(recent), static_cast<std::size_t>(lines)});
    return {unseen - count, count};
}

std::wstring subjectline(std::wstring_view subject)
{
    std::wstring line(subject);
    std::replace(line.begin(), line.end(), L'\t', L' ');
    return line;
}

std::wstring traycut(std::wstring_view text)
{
    constexpr std::size_t limit = 255;
    if (text.size() <= limit) return std::wstring(text);
    // Searches 256 characters because a break at index 255 is dropped and leaves exactly 255.
    std::size_t brk = text.substr(0, limit + 1).rfind(L'\n');
    if (brk == std::wstring_view::npos) return std::wstring(text.substr(0, limit));
    return std::wstring(text.substr(0, brk));
}
