/*
 * Runs the startup functions against the real Startup folder and the shell's link component, then
 * tests the handling of broken shortcuts with a fake reader. The fixture makes shortcuts through
 * COM directly and reads them back the same way in ours(), so creating and finding are checked
 * without relying on the code under test. The last test needs real but empty files, because
 * find_shortcut lists the folder itself and asks the reader only for targets.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include <map>
#include <string>
#include <vector>

#include "dialogs/startup.h"
#include "text/win32.h"

namespace {
// The Startup folder of the test prefix. Other tests may keep shortcuts there too, so this
// one removes only what it made: the shortcut named after the test and files "nurvo-h9 *".
class startup : public testing::Test {
protected:
    void SetUp() override
    {
        // find_startup_link and make_link create COM objects on this thread, so this comes first.
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        char path[MAX_PATH];
        ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_STARTUP, TRUE));
        folder = path;
        GetModuleFileNameA(nullptr, path, MAX_PATH);
        program = path;
        // Removes what an interrupted earlier run may have left, which would count as found
        // shortcuts.
        clean();
    }
    void TearDown() override
    {
        clean();
        CoUninitialize();
    }
    void clean()
    {
        DeleteFileA((folder + "\\startup_test.lnk").c_str());
        for (const auto& name : names("nurvo-h9 *")) {
            std::string path = folder + "\\" + name;
            // DeleteFileA fails for a directory, such as the one named like a shortcut, and
            // RemoveDirectoryA then takes it.
            if (!DeleteFileA(path.c_str())) RemoveDirectoryA(path.c_str());
        }
    }
    std::vector<std::string> names(const std::string& pattern) const
    {
        std::vector<std::string> found;
        WIN32_FIND_DATAA entry;
        HANDLE search = FindFirstFileA((folder + "\\" + pattern).c_str(), &entry);
        if (search == INVALID_HANDLE_VALUE) return found;
        // FindFirstFileA has already filled the first entry, so it is stored before the next is
        // asked for.
        do found.push_back(entry.cFileName);
        while (FindNextFileA(search, &entry));
        FindClose(search);
        return found;
    }
    // A shortcut made the way the shell makes one.
    void make_link(const std::string& name, const std::string& target)
    {
        IShellLinkA* link = nullptr;
        ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                               IID_IShellLinkA, reinterpret_cast<void**>(&link))));
        link->SetPath(target.c_str());
        IPersistFile* file = nullptr;
        link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
        EXPECT_TRUE(SUCCEEDED(file->Save(to_wide(folder + "\\" + name).c_str(), TRUE)));
        file->Release();
        link->Release();
    }
    // The shortcuts of this program in the folder, by name.
    std::vector<std::string> ours() const
    {
        std::vector<std::string> found;
        for (const auto& name : names("*.lnk")) {
            IShellLinkA* link = nullptr;
            CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                             reinterpret_cast<void**>(&link));
            IPersistFile* file = nullptr;
            link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
            // Stays empty when the file cannot be loaded, so a directory named *.lnk does not
            // count as this program's.
            char target[MAX_PATH] = "";
            if (SUCCEEDED(file->Load(to_wide(folder + "\\" + name).c_str(), STGM_READ)))
                link->GetPath(target, MAX_PATH, nullptr, 0);
            if (lstrcmpiA(target, program.c_str()) == 0) found.push_back(name);
            file->Release();
            link->Release();
        }
        return found;
    }

    std::string folder;
    std::string program;
};

using list = std::vector<std::string>;
} // namespace

TEST_F(startup, created_named_after_the_program_found_not_doubled_and_deleted)
{
    startup_link none = find_startup_link(false);
    EXPECT_EQ(none.program, program);
    EXPECT_EQ(none.shortcut, "");
    // Nothing is there and nothing is wanted, so this succeeds without touching the folder.
    EXPECT_TRUE(set_startup_link(none, false));
    EXPECT_EQ(ours(), list{});

    EXPECT_TRUE(set_startup_link(none, true));
    // The name comes from the executable, so this test expects to run as startup_test.exe.
    EXPECT_EQ(ours(), list{"startup_test.lnk"});

    startup_link found = find_startup_link(false);
    EXPECT_EQ(found.shortcut, folder + "\\startup_test.lnk");
    // `found` has a shortcut, so no second one is made.
    EXPECT_TRUE(set_startup_link(found, true));
    EXPECT_EQ(ours(), list{"startup_test.lnk"});

    EXPECT_TRUE(set_startup_link(found, false));
    EXPECT_EQ(ours(), list{});
    EXPECT_EQ(find_startup_link(false).shortcut, "");
    // The shortcut is gone, so deleting it again fails.
    EXPECT_FALSE(set_startup_link(found, false));
}

TEST_F(startup, found_by_its_target_whatever_its_name)
{
    // Three entries that must not match: a directory with the right extension, a link to another
    // program, and a link to a missing file that has only the file name in common.
    CreateDirectoryA((folder + "\\nurvo-h9 directory.lnk").c_str(), nullptr);
    make_link("nurvo-h9 other.lnk", "C:\\windows\\notepad.exe");
    make_link("nurvo-h9 missing.lnk", "C:\\nurvo-h9-missing\\startup_test.exe");
    EXPECT_EQ(find_startup_link(false).shortcut, "");

    std::string shouted = program;
    // Both the target's case and the .LNK extension differ, since the search ignores case in each.
    CharUpperA(shouted.data());
    make_link("nurvo-h9 Mail Checker.LNK", shouted);
    startup_link found = find_startup_link(false);
    EXPECT_EQ(found.shortcut, folder + "\\nurvo-h9 Mail Checker.LNK");

    // Checking the box again creates nothing; unchecking it deletes that shortcut.
    EXPECT_TRUE(set_startup_link(found, true));
    EXPECT_EQ(ours(), list{"nurvo-h9 Mail Checker.LNK"});
    EXPECT_TRUE(set_startup_link(found, false));
    EXPECT_EQ(ours(), list{});
    // The three entries made first are still there; only the program's own shortcut was deleted.
    EXPECT_EQ(names("nurvo-h9 *").size(), 3u);
}

namespace {
// Shortcut files whose targets, and the targets the shell would resolve them to, the test
// chooses; saving is recorded.
class fake_reader : public shortcut_reader {
public:
    struct link {
        std::string target, resolved;
    };
    std::map<std::string, link> links;
    std::vector<std::string> saved;

    std::string load(const std::string& file) override
    {
        // Keeps the bare name, so for a path ending in \a moved.lnk the key is "a moved.lnk".
        _file = file.substr(file.rfind('\\') + 1);
        return links[_file].target;
    }
    std::string resolve() override { return links[_file].resolved; }
    void save() override { saved.push_back(_file); }

private:
    std::string _file;
};
} // namespace

TEST_F(startup, a_broken_shortcut_that_resolves_to_the_program_counts_and_is_repaired_on_update)
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string scratch =
        std::string(temp) + "nurvo-h9-startup-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(scratch.c_str(), nullptr);
    const char* files[] = {"a moved.lnk", "b existing.lnk", "c empty.lnk", "d other.lnk"};
    for (const char* name : files)
        CloseHandle(CreateFileA((scratch + "\\" + name).c_str(), GENERIC_WRITE, 0, nullptr,
                                CREATE_ALWAYS, 0, nullptr));

    // Both passes must find the same shortcut; only the second may save it.
    for (bool update : {false, true}) {
        fake_reader reader;
        // An existing target is never resolved again, nor an empty one.
        reader.links["b existing.lnk"] = {"C:\\windows\\notepad.exe", program};
        reader.links["c empty.lnk"] = {"", program};
        reader.links["d other.lnk"] = {"C:\\nurvo-h9-gone\\x.exe", "C:\\nurvo-h9-gone\\y.exe"};
        reader.links["a moved.lnk"] = {"C:\\nurvo-h9-gone\\startup_test.exe", program};
        EXPECT_EQ(find_shortcut(scratch, program, update, reader), scratch + "\\a moved.lnk");
        EXPECT_EQ(reader.saved, update ? list{"a moved.lnk"} : list{});

        // Now nothing may match. The links b and c would resolve to the program, so a search that
        // resolved an existing or an empty target would wrongly return one of them.
        reader.links["a moved.lnk"] = {"C:\\nurvo-h9-gone\\startup_test.exe", "C:\\elsewhere.exe"};
        reader.saved.clear();
        EXPECT_EQ(find_shortcut(scratch, program, update, reader), "");
        EXPECT_EQ(reader.saved, list{});
    }
    // RemoveDirectoryA takes only an empty folder, so the files go first.
    for (const char* name : files) DeleteFileA((scratch + "\\" + name).c_str());
    RemoveDirectoryA(scratch.c_str());
}
