#include "setting/repository.h"

#include <atomic>

#include "text/text.h"

namespace {
std::atomic<setting::repository*> published{nullptr};
}

setting::repository* setting::use(repository* repository)
{
    // The exchange hands back the old pointer in the same step, so a caller can put it back later.
    return published.exchange(repository);
}

setting::repository& setting::current()
{
    return *published.load();
}

std::unique_ptr<setting::storage> setting::preferences()
{
    return special("preferences");
}

std::unique_ptr<setting::storage> setting::special(std::string_view name)
{
    std::string section = "(";
    section += name;
    section += ')';
    return current().storage(section);
}

std::unique_ptr<setting::storage> setting::mailbox_section(_str name)
{
    // The name goes through as given: "(preferences)" here reaches the same section as
    // preferences().
    return current().storage(name);
}

bool setting::is_special(std::string_view name)
{
    // A lone "(" is not special, since its last character is no ")".
    return !name.empty() && name.front() == '(' && name.back() == ')';
}

std::vector<std::string> setting::mailbox_names()
{
    return mailbox_and_cache_names().mailboxes;
}

setting::section_names setting::mailbox_and_cache_names()
{
    section_names names;
    for (auto& name : current().sections()) {
        if (is_cache_name(name))
            names.caches.push_back(std::move(name));
        else if (!name.empty() && !is_special(name))
            names.mailboxes.push_back(std::move(name));
    }
    return names;
}

std::string setting::cache_name(std::string_view uri)
{
    // Each character that a section name cannot hold becomes "$" and its position in the
    // escape set, "$" itself first, so the name never ends a section header early.
    std::string set = "$";
    set += current().reserved();
    std::string name = "(cache:";
    for (char c : uri) {
        auto position = set.find(c);
        if (position == set.npos) {
            name += c;
        } else {
            name += '$';
            name += static_cast<char>('0' + position);
        }
    }
    name += ')';
    return name;
}

bool setting::is_cache_name(std::string_view name)
{
    return name.size() >= 7 && name.starts_with("(cache:") && name.back() == ')';
}

std::vector<std::string> setting::read_cache(std::string_view uri)
{
    std::vector<std::string> values;
    // values() returns its own vector, so the loop does not need the temporary accessor to stay
    // alive.
    for (auto& value : current().storage(cache_name(uri))->values())
        values.push_back(std::move(value.second));
    return values;
}

void setting::write_cache(std::string_view uri, const std::vector<std::string>& cache)
{
    std::vector<std::pair<std::string, std::string>> values;
    values.reserve(cache.size());
    for (std::size_t i = 0; i < cache.size(); ++i)
        values.emplace_back(to_text(static_cast<int>(i + 1)), cache[i]);
    // Replacing the whole section leaves no old key "3" behind when the list shrinks to two.
    current().storage(cache_name(uri))->replace(values);
}

std::vector<std::string> setting::split_names(std::string_view list)
{
    std::vector<std::string> names;
    if (list.empty()) return names;
    std::size_t start = 0;
    for (;;) {
        auto end = list.find('\0', start);
        names.push_back(expand_env(list.substr(start, end - start)));
        if (end == list.npos) return names;
        // After a NUL in last place start equals the size, which substr accepts; the list then
        // ends with an empty name.
        start = end + 1;
    }
}
