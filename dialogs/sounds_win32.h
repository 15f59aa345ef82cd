// The sound list read from the Windows registry.
#pragma once

#include <windows.h>

#include "dialogs/sounds.h"

// The keys below `root`, read only: the current user's hive for the program, a scratch key of
// the same shape in tests.
class registry_sounds : public sound_registry {
public:
    explicit registry_sounds(HKEY root = HKEY_CURRENT_USER) : _root(root) {}
    std::optional<std::string> subkey(const std::string& key, unsigned index) const override;
    std::optional<std::string> value(const std::string& key, const char* name) const override;
    std::optional<std::string> indirect(const std::string& reference) const override;

private:
    HKEY _root;
};

// The sound list of the current user.
std::string list_system_sounds(sound_table& table, const std::string& current);
