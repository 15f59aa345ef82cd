// The user's system sounds as the mailbox dialog offers them: readable names for the event
// names that the settings store and that play as sound aliases.
#pragma once

#include <map>
#include <optional>
#include <string>

// Readable name -> event name, ordered by the names' bytes.
using sound_table = std::map<std::string, std::string>;

// The current user's registry as far as the sound list reads it. Keys are paths below the
// user's hive, such as "AppEvents\EventLabels\MailBeep".
class sound_registry {
public:
    virtual ~sound_registry() = default;
    // The name of subkey `index` of `key`; none once the enumeration ends, or when the key
    // cannot be opened.
    virtual std::optional<std::string> subkey(const std::string& key, unsigned index) const = 0;
    // A string value of `key` (the empty name reads the default value); none when the key or
    // the value is missing or does not fit 255 bytes.
    virtual std::optional<std::string> value(const std::string& key, const char* name) const = 0;
    // The text an indirect string reference ("@file,-id") names; none when it cannot be loaded.
    virtual std::optional<std::string> indirect(const std::string& reference) const = 0;
};

// Replaces the table by the events that have a sound in the current scheme, and returns what
// the sound field shows for `current`: the readable name of the event it names, or `current`
// itself (a file path, or an event without a sound now).
std::string list_system_sounds(sound_table& table, const std::string& current,
                               const sound_registry& registry);
