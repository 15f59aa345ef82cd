// A stand-in mail client for the tests: "summary_mua.exe OUTPUT ARG..." writes each ARG on a
// line of its own into OUTPUT. Registered as the system's mail program, it writes all its
// arguments, none included, into the file NURVO_TEST_MUA_OUTPUT names. It writes a temporary
// file first and renames it, so a reader never sees half of it.
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    const char* registered = std::getenv("NURVO_TEST_MUA_OUTPUT");
    int first = registered && *registered ? 1 : 2;
    if (argc < first) return 2;
    std::string output = first == 1 ? registered : argv[1], partial = output + ".partial";
    {
        std::ofstream out(partial, std::ios::binary);
        for (int i = first; i < argc; ++i) out << argv[i] << '\n';
        if (!out) return 1;
    }
    return MoveFileExA(partial.c_str(), output.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
