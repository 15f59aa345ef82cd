// What Explorer and the About balloon read from the built nurvo.exe: the version resource,
// the manifest and the About text, all carrying the project's version.
#include <windows.h>

#include "resources/resource.h"
#include "text/win32.h"
#include "text/win32handle.h"
#include "resources/version.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// Takes the folder of the running test executable, so nurvo.exe must lie beside it.
// "C:\out\tests.exe" keeps everything up to the last separator and gives "C:\out\nurvo.exe"; with
// no separator, npos + 1 wraps to 0 and the bare name remains.
std::wstring program()
{
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring self(path, length);
    return self.substr(0, self.find_last_of(L"\\/") + 1) + L"nurvo.exe";
}

// Looks the name up in one fixed string table of the version block. A missing or empty value comes
// back as "(none)", so a comparison fails with readable text. The text found points into `info`
// and is copied on return.
std::wstring value(const std::string& info, const wchar_t* name)
{
    std::wstring key = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
    void* text = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.data(), key.c_str(), &text, &length) || !length) return L"(none)";
    return static_cast<const wchar_t*>(text);
}

// A string from the program's table in one language, not the one the thread picks.
std::wstring string_in(HMODULE module, UINT id, LANGID language)
{
    // String resources are stored in numbered blocks of 16: id 35 lies in block 35 / 16 + 1 = 3,
    // at entry 35 % 16 = 3.
    HRSRC found = FindResourceExA(module, RT_STRING, MAKEINTRESOURCEA(id / 16 + 1), language);
    if (!found) return L"(none)";
    auto* entry = static_cast<const WCHAR*>(LockResource(LoadResource(module, found)));
    // An entry is a length word followed by that many characters without a terminator, so the step
    // is the length plus one; an unused id is a single zero word.
    for (UINT i = 0; i < id % 16; ++i) entry += 1 + *entry;
    return std::wstring(entry + 1, *entry);
}
} // namespace

TEST(version, the_file_properties_name_the_product_and_its_version)
{
    std::wstring exe = program();
    DWORD size = GetFileVersionInfoSizeW(exe.c_str(), nullptr);
    ASSERT_NE(size, 0u) << "no version resource in nurvo.exe";
    std::string info(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, size, info.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // Major number in the high word, minor in the low: 1.2.3 gives 0x00010002 here and 0x00030000
    // below, where the fourth part is zero.
    EXPECT_EQ(fixed->dwFileVersionMS, DWORD(MAKELONG(NURVO_VERSION_MINOR, NURVO_VERSION_MAJOR)));
    EXPECT_EQ(fixed->dwFileVersionLS, DWORD(MAKELONG(0, NURVO_VERSION_PATCH)));
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
    EXPECT_EQ(fixed->dwFileType, DWORD(VFT_APP));

    std::wstring version = to_wide(NURVO_VERSION_TEXT);
    EXPECT_EQ(value(info, L"FileVersion"), version);
    EXPECT_EQ(value(info, L"ProductVersion"), version);
    EXPECT_EQ(value(info, L"ProductName"), L"nurvo");
    EXPECT_EQ(value(info, L"OriginalFilename"), L"nurvo.exe");
    EXPECT_NE(value(info, L"FileDescription").find(L"mail"), std::wstring::npos);
    std::wstring copyright = value(info, L"LegalCopyright");
    EXPECT_NE(copyright.find(L"Copyright (C) 2026 the nurvo developers"), std::wstring::npos)
        << to_narrow(copyright);
    EXPECT_NE(copyright.find(L"MIT"), std::wstring::npos) << to_narrow(copyright);
}

TEST(version, the_about_text_shows_the_same_version_in_both_languages)
{
    // Mapped as a data file, the program gives up its resources without any of its code running.
    win32::library module(LoadLibraryExW(program().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(module.get());
    std::wstring version = to_wide(NURVO_VERSION_TEXT);
    EXPECT_EQ(string_in(module.get(), IDS_VERSION, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)),
              L"nurvo version " + version);
    EXPECT_EQ(string_in(module.get(), IDS_VERSION, MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT)),
              L"nurvo \u30d0\u30fc\u30b8\u30e7\u30f3 " + version);
}

TEST(version, the_manifest_asks_for_what_the_program_needs)
{
    win32::library module(LoadLibraryExW(program().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(module.get());
    HRSRC found = FindResourceA(module.get(), MAKEINTRESOURCEA(1), RT_MANIFEST);
    ASSERT_TRUE(found) << "no manifest in nurvo.exe";
    // A resource has no terminating zero, so its length must come from SizeofResource.
    std::string manifest(static_cast<const char*>(LockResource(LoadResource(module.get(), found))),
                         SizeofResource(module.get(), found));
    // Matched as exact substrings: respacing attributes inside one part fails the test, the order
    // of the parts does not matter. The architecture follows the test's own pointer size, so test
    // and program must be built for the same one.
    const std::string wanted[] = {
        std::string("name=\"nurvo\" version=\"") + NURVO_VERSION_TEXT + ".0\"",
        sizeof(void*) == 8 ? "processorArchitecture=\"amd64\"" : "processorArchitecture=\"x86\"",
        "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
        "<requestedExecutionLevel level=\"asInvoker\"",
        ">PerMonitorV2, PerMonitor</dpiAwareness>",
        ">true/pm</dpiAware>",
        ">true</longPathAware>",
        "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", // Windows 7
        "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", // Windows 10 and 11
    };
    for (const std::string& part : wanted)
        EXPECT_NE(manifest.find(part), std::string::npos) << "the manifest lacks " << part;
}
