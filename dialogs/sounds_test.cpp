/*
 * Checks the sound list twice: against a registry held in maps, where each event in the fixture
 * stands for one reason to be listed or dropped, and, on Windows, against real keys. The scratch
 * tests build a tree below the current user's hive and read it through registry_sounds, which
 * brings in value types, buffer limits and indirect strings that the maps cannot show. The last
 * test reads the user's own keys and so asserts only what holds for whatever events exist.
 */
#include <gtest/gtest.h>

#include "dialogs/sounds.h"

#include <vector>

namespace {
// A registry as nested keys: each path holds its values and, in enumeration order, the names
// of its subkeys.
class fake_registry : public sound_registry {
public:
    struct key {
        std::map<std::string, std::string> values;
        std::vector<std::string> subkeys;
    };
    std::map<std::string, key> keys;
    std::map<std::string, std::string> references;

    // A null sound leaves out the .Current key, while "" stores an empty value; the list must drop
    // both. The default value of a key is stored under the empty name, as sound_registry::value
    // expects.
    void event(const std::string& name, const char* sound, const char* plain = nullptr,
               const char* reference = nullptr)
    {
        keys["AppEvents\\Schemes\\Apps\\.Default"].subkeys.push_back(name);
        if (sound)
            keys["AppEvents\\Schemes\\Apps\\.Default\\" + name + "\\.Current"].values[""] = sound;
        auto& label = keys["AppEvents\\EventLabels\\" + name].values;
        if (plain) label[""] = plain;
        if (reference) label["DispFileName"] = reference;
    }

    std::optional<std::string> subkey(const std::string& path, unsigned index) const override
    {
        auto k = keys.find(path);
        if (k == keys.end() || index >= k->second.subkeys.size()) return std::nullopt;
        return k->second.subkeys[index];
    }
    std::optional<std::string> value(const std::string& path, const char* name) const override
    {
        auto k = keys.find(path);
        if (k == keys.end()) return std::nullopt;
        auto v = k->second.values.find(name);
        if (v == k->second.values.end()) return std::nullopt;
        return v->second;
    }
    std::optional<std::string> indirect(const std::string& reference) const override
    {
        auto r = references.find(reference);
        if (r == references.end()) return std::nullopt;
        return r->second;
    }
};

struct system_sounds : testing::Test {
    void SetUp() override
    {
        registry.references["@mmres.dll,-5814"] = "New Mail Notification";
        // Has both a sound and a label, so only its leading dot keeps it out of the list.
        registry.event(".Default", "ding.wav", "Default Beep");
        registry.event("MailBeep", "mail.wav", "plain mail name", "@mmres.dll,-5814");
        registry.event("SystemAsterisk", "", "Asterisk");
        registry.event("Chord", nullptr, "Chord");
        registry.event("lower", "x.wav", "alert");
        registry.event("Upper", "y.wav", "Zeta");
        // Two events share a label; the table can hold just the later one, Dup2.
        registry.event("Dup1", "a.wav", "Same");
        registry.event("Dup2", "b.wav", "Same");
        // The reference is not in `references`, so the plain label is used; for EmptyRef below,
        // `indirect` is not even asked.
        registry.event("BadRef", "z.wav", "Fallback", "@missing.dll,-1");
        registry.event("EmptyRef", "z.wav", "Plain", "");
        registry.event("NoLabel", "q.wav");
    }
    fake_registry registry;
};
} // namespace

TEST_F(system_sounds, events_with_a_sound_by_their_readable_names)
{
    // The old entry must vanish, since the table is replaced and not added to.
    sound_table table{{"stale", "entry"}};
    list_system_sounds(table, "", registry);
    // Byte order: upper-case names before lower-case ones.
    sound_table expected{
        {"Fallback", "BadRef"}, {"New Mail Notification", "MailBeep"},
        {"Plain", "EmptyRef"},  {"Same", "Dup2"},
        {"Zeta", "Upper"},      {"alert", "lower"},
    };
    EXPECT_EQ(table, expected);
}

TEST_F(system_sounds, field_shows_the_name_of_the_current_event_or_the_value)
{
    // The field shows a label only on an exact, case-sensitive match with a listed event.
    // SystemAsterisk has an empty sound, so its own name comes back; Dup1 shows "Same" although
    // the table maps that name to Dup2.
    struct {
        const char* current;
        const char* shown;
    } cases[] = {
        {"MailBeep", "New Mail Notification"},
        {"lower", "alert"},
        {R"(C:\Sounds\x.wav)", R"(C:\Sounds\x.wav)"},
        {"SystemAsterisk", "SystemAsterisk"},
        {".Default", ".Default"},
        {"mailbeep", "mailbeep"},
        {"Dup1", "Same"},
        {"", ""},
    };
    for (const auto& c : cases) {
        sound_table table;
        EXPECT_EQ(list_system_sounds(table, c.current, registry), c.shown) << c.current;
    }
}

TEST(system_sounds_without_events, leave_the_table_empty)
{
    fake_registry registry;
    sound_table table{{"stale", "entry"}};
    EXPECT_EQ(list_system_sounds(table, "MailBeep", registry), "MailBeep");
    EXPECT_TRUE(table.empty());
}

#ifdef _WIN32
#include <windows.h>

#include "dialogs/sounds_win32.h"
#include "resources/resource.h"

namespace {
const std::string events = "AppEvents\\Schemes\\Apps\\.Default\\";
const std::string labels = "AppEvents\\EventLabels\\";

// Sound keys of the hive's shape under a scratch key of the current user, removed afterwards.
struct scratch_hive : testing::Test {
    void SetUp() override
    {
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &root, nullptr),
                  ERROR_SUCCESS);
    }
    void TearDown() override
    {
        RegCloseKey(root);
        RegDeleteTreeA(HKEY_CURRENT_USER, path.c_str());
    }
    // Writes the bytes as given, so a test can store a string without its NUL or a number.
    void set(const std::string& key, const char* name, DWORD type, const void* data, DWORD size)
    {
        HKEY k;
        ASSERT_EQ(
            RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
        EXPECT_EQ(RegSetValueExA(k, name, 0, type, static_cast<const BYTE*>(data), size),
                  ERROR_SUCCESS);
        RegCloseKey(k);
    }
    void set(const std::string& key, const char* name, const std::string& text, DWORD type = REG_SZ)
    {
        set(key, name, type, text.c_str(), static_cast<DWORD>(text.size() + 1));
    }
    // Sets only the plain label; the test writes the sound itself.
    void event(const std::string& name, const std::string& plain) { set(labels + name, "", plain); }

    // The process id keeps test runs at the same time out of each other's keys.
    std::string path = "Software\\nurvo-test-sounds-" + std::to_string(GetCurrentProcessId());
    HKEY root = nullptr;
};
} // namespace

TEST_F(scratch_hive, reads_sounds_and_indirect_names_from_the_registry)
{
    char exe[MAX_PATH];
    // The test executable serves as the resource file that the indirect reference names.
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    set(events + "MailBeep\\.Current", "", R"(C:\x.wav)");
    set(labels + "MailBeep", "DispFileName",
        "@" + std::string(exe) + ",-" + std::to_string(IDS_SUMMARY_TITLE));
    event("MailBeep", "plain name");
    set(events + "Ding\\.Current", "", R"(%SystemRoot%\media\ding.wav)", REG_EXPAND_SZ);
    set(labels + "Ding", "DispFileName", R"(@Z:\nonexistent\none.dll,-1)");
    // The library does not exist, so the label falls back to this one.
    event("Ding", "Ding");
    set(events + "Fits\\.Current", "", std::string(255, 'f'));
    // 255 characters and the NUL make 256 bytes, which just fill the buffer in
    // registry_sounds::value; Long needs 257 and is dropped.
    event("Fits", "Fits");
    set(events + "Long\\.Current", "", std::string(256, 'l'));
    event("Long", "Long");
    // All 256 bytes are text, so the read succeeds but finds no NUL, and the value counts as too
    // long.
    const std::string unterminated(256, 'u');
    set(events + "Unterminated\\.Current", "", REG_SZ, unterminated.data(), 256);
    event("Unterminated", "Unterminated");
    DWORD one = 1;
    set(events + "Number\\.Current", "", REG_DWORD, &one, sizeof one);
    event("Number", "Number");
    set(events + "Silent\\.Current", "", "");
    event("Silent", "Silent");

    sound_table table;
    EXPECT_EQ(list_system_sounds(table, "MailBeep", registry_sounds(root)), "Summary - nurvo");
    sound_table expected{{"Ding", "Ding"}, {"Fits", "Fits"}, {"Summary - nurvo", "MailBeep"}};
    EXPECT_EQ(table, expected);
}

TEST(system_sounds_of_the_user, are_events_with_a_current_sound)
{
    // Whatever the prefix offers (a fresh Wine prefix has no default-application events).
    sound_table table;
    // A key name cannot contain a backslash, so no event matches this path and it comes back
    // unchanged.
    EXPECT_EQ(list_system_sounds(table, R"(C:\no such.wav)"), R"(C:\no such.wav)");
    registry_sounds hive;
    for (const auto& [name, event] : table) {
        SCOPED_TRACE(name);
        EXPECT_NE(event[0], '.');
        auto sound = hive.value("AppEvents\\Schemes\\Apps\\.Default\\" + event + "\\.Current", "");
        ASSERT_TRUE(sound);
        EXPECT_FALSE(sound->empty());
    }
}
#endif
