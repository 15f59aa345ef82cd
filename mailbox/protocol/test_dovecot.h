// The Dovecot that scripts/dovecot-fixture started for a Windows test: its ports, its users'
// passwords, and mail delivery into a user's Maildir through Wine's Z: drive. The variable
// NURVO_ENGINE_DOVECOT names the fixture's directory (a Linux path), NURVO_ENGINE_USERS the
// comma-separated users the fixture made for this test.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

class test_dovecot {
public:
    test_dovecot()
    {
        char const* dir = std::getenv("NURVO_ENGINE_DOVECOT");
        _dir = dir ? windows_path(dir) : std::string();
        std::ifstream env(_dir + "\\ports.env");
        std::string field;
        while (env >> field) {
            auto equals = field.find('=');
            if (equals != std::string::npos) {
                std::string key = field.substr(0, equals), value = field.substr(equals + 1);
                if (key == "IMAP") _imap = value;
                if (key == "POP3") _pop3 = value;
                if (key == "POP3S") _pop3s = value;
            }
        }
    }

    bool running() const { return !_imap.empty() && !_pop3.empty(); }
    static std::vector<std::string> users()
    {
        char const* list = std::getenv("NURVO_ENGINE_USERS");
        std::istringstream in(list ? list : "");
        std::vector<std::string> out;
        for (std::string user; std::getline(in, user, ',');)
            if (!user.empty()) out.push_back(user);
        return out;
    }
    std::string const& imap_port() const { return _imap; }
    std::string const& pop3_port() const { return _pop3; }
    std::string const& pop3s_port() const { return _pop3s; }
    // The fixture's users are started with these passwords.
    static std::string password(std::string const& user) { return "pw-" + user; }

    // Removes every message of the user, so that a test starts from an empty mailbox
    // whatever earlier runs left there.
    void empty(std::string const& user)
    {
        for (char const* folder : {"new", "cur"}) {
            std::string dir = _dir + "\\home\\" + user + "\\Maildir\\" + folder + "\\";
            WIN32_FIND_DATAA found;
            HANDLE search = FindFirstFileA((dir + "*").c_str(), &found);
            if (search == INVALID_HANDLE_VALUE) continue;
            do {
                if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                    DeleteFileA((dir + found.cFileName).c_str());
            } while (FindNextFileA(search, &found));
            FindClose(search);
        }
    }

    // Puts a complete message into the user's new mail; written beside the Maildir first so
    // that the server never sees half of it.
    void deliver(std::string const& user, std::string const& subject,
                 std::string const& from = "Sender <sender@example.org>")
    {
        std::string name =
            std::to_string(GetCurrentProcessId()) + "." + std::to_string(++_serial) + ".nurvo";
        std::string maildir = _dir + "\\home\\" + user + "\\Maildir";
        std::string temporary = maildir + "\\tmp\\" + name;
        {
            std::ofstream file(temporary, std::ios::binary);
            file << "From: " << from << "\r\n"
                 << "Subject: " << subject << "\r\n"
                 << "Date: Tue, 22 Dec 2026 12:00:00 +0000\r\n"
                 << "Message-ID: <" << name << "@example.org>\r\n"
                 << "\r\n"
                 << "Hello.\r\n";
        }
        MoveFileA(temporary.c_str(), (maildir + "\\new\\" + name).c_str());
    }

    // The server's log: the logins of `user`, and the ends of their IMAP sessions.
    int logins(std::string const& user) const { return logged("Login: user=<" + user + ">"); }
    int disconnects(std::string const& user) const
    {
        return logged("imap(" + user + ")<", ": Disconnected");
    }

    // The fixture's directory as Windows sees it.
    std::string const& dir() const { return _dir; }
    // A Linux path as Windows sees it, through drive Z:; empty stays empty.
    static std::string windows_path(std::string path)
    {
        if (path.empty()) return path;
        for (auto& c : path)
            if (c == '/') c = '\\';
        return "Z:" + path;
    }

private:
    // Lines of the log that contain both texts.
    int logged(std::string const& text, std::string const& also = "") const
    {
        std::ifstream log(_dir + "\\dovecot.log", std::ios::binary);
        int count = 0;
        for (std::string line; std::getline(log, line);)
            count += line.find(text) != std::string::npos && line.find(also) != std::string::npos;
        return count;
    }

    std::string _dir;
    std::string _imap;
    std::string _pop3;
    std::string _pop3s;
    std::atomic<int> _serial{0};
};
