// A settings file of the test's own, published as the program's repository while a test
// runs. The helpers read and write the file directly, not through the repository, so a
// test sees what a dialog really stored.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "setting/password.h"
#include "setting/test_profilefile.h"

namespace testhost {
// What `stored` answers for a key the file does not have.
inline const std::string absent = "<absent>";

class settingsfile : public test_profilefile {
protected:
    settingsfile()
        : test_profilefile(std::string("nurvo-") +
                           testing::UnitTest::GetInstance()->current_test_suite()->name() + "-" +
                           std::to_string(GetCurrentProcessId()) + ".ini")
    {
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
};
} // namespace testhost
