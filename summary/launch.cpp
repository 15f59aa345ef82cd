/*
 * Splits a command line and hands both parts to ShellExecuteExA.
 */
#include <windows.h>

#include <shellapi.h>

#include "summary/command_line.h"
#include "summary/launch.h"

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
