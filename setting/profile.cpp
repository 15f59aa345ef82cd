#include "setting/profile.h"

#include <windows.h>

#include <string_view>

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
        buffer.resize(buffer.size() + 256);
    }
    if (!key && !buffer.empty() && buffer.back() == '\0') buffer.pop_back();
    buffer.erase(0, buffer.find_first_not_of(" \t"));
    return buffer;
}

// The system keeps the file in a cache of its own; this writes it out.
void flush(const std::string& file)
{
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, file.c_str());
}

// An INI line cannot hold a line break: written as it is, the rest of the text would be
// read back as lines of its own, even as new sections. A mailbox's POP3 ids come from the
// server, and a line there may carry a bare LF.
bool one_line(std::string_view text)
{
    return text.find_first_of("\r\n") == text.npos;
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
            std::string text(value);
            if (!one_line(_name) || !one_line(key) || !one_line(text)) return;
            if (read(key) == text) return;
            // The system's read takes one pair of enclosing quotes away; an extra pair keeps
            // a quoted value (a path with spaces) as it was given.
            if (!text.empty() && text.front() == '"' && text.back() == '"') {
                text.insert(text.begin(), '"');
                text += '"';
            }
            WritePrivateProfileStringA(_name.c_str(), key.c_str(), text.c_str(), _file->c_str());
        }

        void erase(_str key) override
        {
            WritePrivateProfileStringA(_name.c_str(), key.c_str(), nullptr, _file->c_str());
        }

        std::vector<std::string> keys() const override
        {
            return split_names(read_profile(_name.c_str(), nullptr, *_file));
        }

    private:
        std::string _name;
        const std::string* _file;
    };
    return std::make_unique<section>(name.c_str(), &_file);
}

std::vector<std::string> setting::_profile::sections()
{
    return split_names(read_profile(nullptr, nullptr, _file));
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
