#include <windows.h>

#include <shellapi.h>
#include <shlwapi.h>

#include <cwchar>
#include <initializer_list>
#include <string>

#include "summary/command_line.h"
#include "summary/launch.h"

namespace {
// Windows 8 and later keep the user's choice of a program for a scheme apart from the class
// registered under its name, and answer it only to this flag (ASSOCF_IS_PROTOCOL), which
// the headers for Windows 7 lack and Windows 7 refuses.
constexpr auto is_protocol = static_cast<ASSOCF>(0x1000);

// What the shell associates with a URL scheme (its command line or its program), empty
// when nothing is.
std::wstring association(const wchar_t* scheme, ASSOCSTR what)
{
    for (ASSOCF flags : {is_protocol | ASSOCF_NOTRUNCATE, ASSOCF(ASSOCF_NOTRUNCATE)}) {
        DWORD length = 0;
        AssocQueryStringW(flags, what, scheme, L"open", nullptr, &length);
        if (length == 0) continue;
        std::wstring text(length, L'\0');
        if (AssocQueryStringW(flags, what, scheme, L"open", text.data(), &length) != S_OK) continue;
        text.resize(std::wcslen(text.c_str()));
        if (!text.empty()) return text;
    }
    return {};
}

bool same_path(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

bool open(const wchar_t* file)
{
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = file;
    info.nShow = SW_SHOWNORMAL;
    return ShellExecuteExW(&info);
}
} // namespace

bool launch_command(std::string_view line)
{
    // Must live until the call returns, because info only points into its strings.
    listing::command command = listing::split_command(line);
    SHELLEXECUTEINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.lpVerb = "open";
    info.lpFile = command.program.c_str();
    info.lpParameters = command.arguments.empty() ? nullptr : command.arguments.c_str();
    info.nShow = SW_SHOWNORMAL;
    return ShellExecuteExA(&info);
}

bool launch_default_mailer()
{
    if (association(L"mailto", ASSOCSTR_COMMAND).empty()) return false;
    // Web mail registers the browser, and Wine registers winebrowser, which hands the scheme on
    // to the desktop's own mail program. A handler with no program of its own (a packaged
    // app's) or one that will not start alone still opens the scheme.
    std::wstring program = association(L"mailto", ASSOCSTR_EXECUTABLE);
    if (!program.empty() && !same_path(program, association(L"http", ASSOCSTR_EXECUTABLE)) &&
        open(program.c_str()))
        return true;
    return open(L"mailto:");
}
