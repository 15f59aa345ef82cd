// A settings file of the test's own in the temporary folder, published as the program's
// repository from SetUp to TearDown. A fixture with more to set up calls these around its own.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "setting/profile.h"

class test_profilefile : public testing::Test {
protected:
    // `name`: the file's name in the temporary folder.
    explicit test_profilefile(const std::string& name) : file(temporary_folder() + name) {}

    void SetUp() override
    {
        DeleteFileA(file.c_str());
        profile = std::make_unique<setting::_profile>(file);
        previous = setting::use(profile.get());
    }
    // The profile flushes the system's cache of the file when it goes, so it goes first.
    void TearDown() override
    {
        setting::use(previous);
        profile.reset();
        DeleteFileA(file.c_str());
    }

    std::string file;
    std::unique_ptr<setting::_profile> profile;
    setting::repository* previous = nullptr;

private:
    static std::string temporary_folder()
    {
        char folder[MAX_PATH];
        GetTempPathA(MAX_PATH, folder);
        return folder;
    }
};
