// Passes, then faults in a static destructor after main returned 0: what a thread or an
// object torn down too late does at the end of a test program. Under Wine such a process may
// still end with code 0; scripts/wine-run must fail its run all the same.
#include <cstdio>

namespace {
int* volatile nowhere = nullptr;

struct late {
    ~late() { *nowhere = 1; }
} const torn_down_last;
} // namespace

int main()
{
    std::puts("[  PASSED  ] 1 test.");
    return 0;
}
