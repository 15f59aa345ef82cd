// The settings repository: named sections holding named text values. One repository
// lives for the whole program; start-up creates it and publishes it with setting::use,
// and every function here works on that one. Reads never fail: a missing file, section
// or key reads as the empty text.
//
// The main thread and the settings-dialog thread use the repository at the same time;
// it keeps no state besides what the file holds, so neither needs a lock. Accessors and
// watches are owned by their callers and must not outlive the repository.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace setting {
// A borrowed NUL-terminated text, passed by value.
class _str {
public:
    _str(const char* text) : _text(text ? text : "") {}
    _str(const std::string& text) : _text(text.c_str()) {}
    const char* c_str() const { return _text; }
    operator std::string_view() const { return _text; }

private:
    const char* _text;
};

// The values of one section. The section need not exist: writing creates it.
class storage {
public:
    virtual ~storage() = default;
    // Empty when the key or the section is missing.
    virtual std::string read(_str key) const = 0;
    // Writes only when the value differs from the stored one, so an unchanged write
    // leaves the file's modification time alone.
    virtual void write(_str key, std::string_view value) = 0;
    virtual void erase(_str key) = 0;
    // In file order, each name with its environment variables expanded.
    virtual std::vector<std::string> keys() const = 0;
    // Every key (as keys() names it) with its value (as read() gives it), in file order, in
    // one read: a long list costs one look at the file instead of one per key.
    virtual std::vector<std::pair<std::string, std::string>> values() const = 0;
    // The section becomes exactly these keys and values, in one write; none deletes it. As
    // with write, nothing is written when the section already reads so.
    virtual void replace(std::vector<std::pair<std::string, std::string>> const& values) = 0;
};

// Whether the settings file changed since the watch was made; once true, stays true.
class watch {
public:
    virtual ~watch() = default;
    virtual bool changed() = 0;
};

class repository {
public:
    virtual ~repository() = default;
    virtual std::unique_ptr<setting::storage> storage(_str name) const = 0;
    // All section names in file order, each once and with its environment variables
    // expanded.
    virtual std::vector<std::string> sections() = 0;
    virtual void erase(_str name) = 0;
    // The characters a section name cannot hold.
    virtual std::string reserved() = 0;
    // None when the repository has no file to watch.
    virtual std::unique_ptr<setting::watch> watch() const = 0;
};

// Publishes the process-wide repository (or none) and answers the one it replaces. The
// caller keeps ownership and keeps it alive while it is published.
repository* use(repository* repository);
// The published repository; calling it with none published is a programming error.
repository& current();

std::unique_ptr<storage> preferences();
// The section of one feature: "(" name ")", such as "(summary)".
std::unique_ptr<storage> special(std::string_view name);
std::unique_ptr<storage> mailbox_section(_str name);

// Whether the name is that of a special section: "(" first and ")" last.
bool is_special(std::string_view name);
// The configured mailboxes: every non-empty section name that is not special.
std::vector<std::string> mailbox_names();
// The mailboxes as mailbox_names gives them and the cache sections, from one look at the
// section list: with a long file each look costs a read of all of it.
struct section_names {
    std::vector<std::string> mailboxes, caches;
};
section_names mailbox_and_cache_names();

// The section of a mailbox's remembered message ids: "(cache:" escaped URI ")".
std::string cache_name(std::string_view uri);
// The values of that section in key order.
std::vector<std::string> read_cache(std::string_view uri);
// Replaces that section with the list, the keys "1", "2", ... in list order; an empty list
// deletes it.
void write_cache(std::string_view uri, std::vector<std::string> const& cache);
// Whether the name is that of a cache section (of any mailbox).
bool is_cache_name(std::string_view name);

// Splits a list the system returns with NUL characters between the names, expanding
// each name's environment variables.
std::vector<std::string> split_names(std::string_view list);
} // namespace setting
