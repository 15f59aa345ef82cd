/* An icon module with code: were its entry point ever run by the program, the process
   would end at once with exit code 86. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)instance;
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) ExitProcess(86);
    return TRUE;
}
