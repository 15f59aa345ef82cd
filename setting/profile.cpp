#include "setting/profile.h"

#include <windows.h>

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "setting/section.h"
#include "text/win32error.h"
#include "text/win32handle.h"

namespace {
// The value (or, with no key, the NUL-separated list of names) never cut; without its
// leading spaces and tabs.
std::string read_profile(const char* section, const char* key, const std::string& file)
{
    std::string buffer(256, '\0');
    for (;;) {
        DWORD length =
            GetPrivateProfileStringA(section, key, "", buffer.data(), buffer.size(), file.c_str());
        if (length + 2 < buffer.size()) {
            buffer.resize(length);
            break;
        }
        // Each call reads the whole file: a buffer grown by a fixed step would make a long
        // value cost as many reads as it has steps.
        buffer.resize(buffer.size() * 2);
    }
    if (!key && !buffer.empty() && buffer.back() == '\0') buffer.pop_back();
    buffer.erase(0, buffer.find_first_not_of(" \t"));
    return buffer;
}

// A whole section as the system lists it: "key=value" lines separated by NUL characters,
// never cut.
std::string read_section(const char* section, const std::string& file)
{
    std::string buffer(4096, '\0');
    for (;;) {
        DWORD length =
            GetPrivateProfileSectionA(section, buffer.data(), buffer.size(), file.c_str());
        if (length + 2 < buffer.size()) {
            buffer.resize(length);
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    if (!buffer.empty() && buffer.back() == '\0') buffer.pop_back();
    return buffer;
}

// The system's read of a value takes away one pair of enclosing quotes, double or single,
// as long as something stands between them.
bool enclosed(std::string_view text)
{
    return text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
           text.back() == text.front();
}

// The text that the system's read gives back as the value: one more pair of double quotes
// around a value whose first and last character are the same quote (a lone quote too,
// which reads back the same either way).
std::string stored_form(std::string_view value)
{
    std::string text(value);
    if (!text.empty() && (text.front() == '"' || text.front() == '\'') &&
        text.back() == text.front()) {
        text.insert(text.begin(), '"');
        text += '"';
    }
    return text;
}

// The value a line of a section list reads as, the way the system's read of the key gives it.
std::string read_form(std::string_view stored)
{
    if (enclosed(stored)) stored = stored.substr(1, stored.size() - 2);
    auto start = stored.find_first_not_of(" \t");
    return std::string(start == stored.npos ? std::string_view() : stored.substr(start));
}

// The system keeps the file in a cache of its own; this writes it out.
void flush(const std::string& file)
{
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, file.c_str());
}

// An INI line cannot hold a line break: written as it is, the rest of the text would be
// read back as lines of its own, even as new sections. A mailbox's POP3 ids come from the
// server, and a line there may carry a bare LF. A NUL would cut the text short.
bool one_line(std::string_view text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) == text.npos;
}

bool last_write(HANDLE file, ULONGLONG& time)
{
    FILETIME written;
    if (!GetFileTime(file, nullptr, nullptr, &written)) return false;
    time = ULONGLONG(written.dwHighDateTime) << 32 | written.dwLowDateTime;
    return true;
}
} // namespace

setting::_profile::~_profile()
{
    if (!_file.empty()) flush(_file);
}

std::unique_ptr<setting::storage> setting::_profile::storage(_str name) const
{
    class section : public setting::storage {
    public:
        section(std::string name, const std::string* file) : _name(std::move(name)), _file(file) {}

        std::string read(_str key) const override
        {
            return read_profile(_name.c_str(), key.c_str(), *_file);
        }

        void write(_str key, std::string_view value) override
        {
            if (!one_line(_name) || !one_line(key) || !one_line(value)) return;
            if (read(key) == value) return;
            // The system's read takes one pair of enclosing quotes away; an extra pair keeps
            // a quoted value (a path with spaces, a POP3 id such as 'q') as it was given.
            WritePrivateProfileStringA(_name.c_str(), key.c_str(), stored_form(value).c_str(),
                                       _file->c_str());
        }

        void erase(_str key) override
        {
            WritePrivateProfileStringA(_name.c_str(), key.c_str(), nullptr, _file->c_str());
        }

        std::vector<std::string> keys() const override
        {
            return split_names(read_profile(_name.c_str(), nullptr, *_file));
        }

        std::vector<std::pair<std::string, std::string>> values() const override
        {
            std::vector<std::pair<std::string, std::string>> values;
            const std::string section = read_section(_name.c_str(), *_file);
            std::string_view list = section;
            while (!list.empty()) {
                auto end = list.find('\0');
                std::string_view line = list.substr(0, end);
                list = end == list.npos ? std::string_view() : list.substr(end + 1);
                // The key list leaves out comments and lines without "=": so does this.
                auto equals = line.find('=');
                if (equals == line.npos || equals == 0 || line.front() == ';') continue;
                // Wine gives the key trimmed; a system that gives the line as written would
                // leave the blanks before "=".
                auto key = line.substr(0, line.find_last_not_of(" \t", equals - 1) + 1);
                if (key.empty()) continue;
                values.emplace_back(split_names(key).front(), read_form(line.substr(equals + 1)));
            }
            return values;
        }

        void replace(const std::vector<std::pair<std::string, std::string>>& values) override
        {
            if (!one_line(_name)) return;
            std::vector<std::pair<std::string, std::string>> kept;
            std::string list;
            for (const auto& [key, value] : values) {
                // A key the file would read as a section header, a comment or part of the
                // value is left out like a text with a line break.
                if (key.empty() || key.front() == '[' || key.front() == ';' ||
                    key.find('=') != key.npos || !one_line(key) || !one_line(value))
                    continue;
                kept.emplace_back(key, value);
                list += key;
                list += '=';
                list += stored_form(value);
                list += '\0';
            }
            if (this->values() == kept) return;
            if (kept.empty()) {
                WritePrivateProfileStringA(_name.c_str(), nullptr, nullptr, _file->c_str());
                return;
            }
            list += '\0';
            WritePrivateProfileSectionA(_name.c_str(), list.data(), _file->c_str());
        }

    private:
        std::string _name;
        const std::string* _file;
    };
    return std::make_unique<section>(name.c_str(), &_file);
}

std::vector<std::string> setting::_profile::sections()
{
    // A section written twice, or again in other letter case, is still one section to the
    // system, whose reads and writes find the first: listed twice it would be loaded twice.
    std::vector<std::string> names;
    for (auto& name : split_names(read_profile(nullptr, nullptr, _file))) {
        if (std::none_of(names.begin(), names.end(),
                         [&](const std::string& seen) { return same_section(seen, name); }))
            names.push_back(std::move(name));
    }
    return names;
}

void setting::_profile::erase(_str name)
{
    WritePrivateProfileStringA(name.c_str(), nullptr, nullptr, _file.c_str());
}

std::unique_ptr<setting::watch> setting::_profile::watch() const
{
    class watch : public setting::watch {
    public:
        watch(win32::handle file, ULONGLONG time) : _file(std::move(file)), _time(time) {}

        bool changed() override
        {
            ULONGLONG now;
            return last_write(_file.get(), now) && now != _time;
        }

    private:
        win32::handle _file;
        ULONGLONG _time;
    };
    if (_file.empty()) return nullptr;
    flush(_file);
    win32::handle file(CreateFileA(_file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        file.release();
        throw win32::error();
    }
    ULONGLONG time = 0;
    last_write(file.get(), time);
    return std::make_unique<watch>(std::move(file), time);
}
