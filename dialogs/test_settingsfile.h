// A settings file of the test's own, published as the program's repository while a test
// runs. The helpers read and write the file directly, not through the repository, so a
// test sees what a dialog really stored.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "setting/password.h"
#include "setting/profile.h"

namespace testhost {
// What `stored` answers for a key the file does not have.
inline const std::string absent = "<absent>";

class settingsfile : public testing::Test {
protected:
    void SetUp() override
    {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        file = std::string(temp) + "nurvo-" +
               testing::UnitTest::GetInstance()->current_test_suite()->name() + "-" +
               std::to_string(GetCurrentProcessId()) + ".ini";
        DeleteFileA(file.c_str());
        profile = std::make_unique<setting::_profile>(file);
        previous = setting::use(profile.get());
    }
    void TearDown() override
    {
        setting::use(previous);
        DeleteFileA(file.c_str());
    }

    // A null value deletes the key.
    void store(const char* section, const char* key, const char* value) const
    {
        WritePrivateProfileStringA(section, key, value, file.c_str());
    }
    void store(const char* section, const char* key, const std::string& value) const
    {
        store(section, key, value.c_str());
    }
    std::string stored(const char* section, const char* key) const
    {
        char value[1024];
        GetPrivateProfileStringA(section, key, absent.c_str(), value, sizeof value, file.c_str());
        return value;
    }
    // A saved mailbox: a server and a protected password.
    void mailbox(const char* name) const
    {
        store(name, "uri", "imap://a@mail.example.com/");
        auto section = setting::mailbox_section(name);
        setting::write_password(*section, "passwd", "pw");
    }

    std::string file;
    std::unique_ptr<setting::_profile> profile;
    setting::repository* previous = nullptr;
};
} // namespace testhost
