// A stand-in mail client for the tests: "summary_mua.exe OUTPUT ARG..." writes each ARG on a
// line of its own into OUTPUT. It writes a temporary file first and renames it, so a reader
// never sees half of it.
#include <windows.h>

#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2) return 2;
    std::string output = argv[1], partial = output + ".partial";
    {
        std::ofstream out(partial, std::ios::binary);
        for (int i = 2; i < argc; ++i) out << argv[i] << '\n';
        if (!out) return 1;
    }
    return MoveFileExA(partial.c_str(), output.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
