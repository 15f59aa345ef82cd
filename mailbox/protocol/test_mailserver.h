// A mail server that a ctest fixture started for a Windows test (scripts/dovecot-fixture and
// its kin): its directory as Windows sees it through the Z: drive, and its ports by name
// (IMAP, IMAPS, POP3, POP3S) from the ports.env it wrote there.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

struct test_mailserver {
    std::filesystem::path dir;
    std::map<std::string, std::string> ports;

    // `variable` names the fixture's directory (a Linux path); unset, there are no ports.
    explicit test_mailserver(char const* variable)
    {
        char const* unix_dir = std::getenv(variable);
        if (!unix_dir) return;
        dir = std::filesystem::path(std::string("Z:") + unix_dir);
        std::ifstream in(dir / "ports.env");
        std::string word;
        while (in >> word)
            if (auto eq = word.find('='); eq != std::string::npos)
                ports[word.substr(0, eq)] = word.substr(eq + 1);
    }
};
