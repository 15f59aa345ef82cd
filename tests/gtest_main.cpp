// The main of every test program, with a watchdog: a test that runs longer than
// NURVO_TEST_LIMIT seconds (default 150, half of ctest's time-out) is named, the stacks of
// the process's threads are printed where the platform can (winedbg under Wine), and the
// program fails at once instead of being killed without a word.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>

#include <fstream>
#include <sstream>
#endif

namespace {
#ifdef _WIN32
// winedbg attached for a moment writes every thread's backtrace, of every process of the
// session; only this process's are kept. It suspends this process meanwhile, so it writes
// to a file rather than to a pipe that a suspended thread would have to drain.
void print_stacks()
{
    wchar_t directory[MAX_PATH], file[MAX_PATH];
    if (!GetTempPathW(MAX_PATH, directory) || !GetTempFileNameW(directory, L"wd", 0, file)) return;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileW(file, GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (out == INVALID_HANDLE_VALUE) return;
    std::wstring command =
        L"winedbg --command \"bt all\" " + std::to_wstring(GetCurrentProcessId());
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdOutput = start.hStdError = out;
    PROCESS_INFORMATION process{};
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start,
                       &process)) {
        WaitForSingleObject(process.hProcess, 60000);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(out);
    char mine[32];
    std::snprintf(mine, sizeof mine, "in process %04lx ", GetCurrentProcessId());
    std::ifstream in(file);
    std::string line;
    bool keep = false;
    while (std::getline(in, line)) {
        if (line.rfind("Backtracing for thread ", 0) == 0)
            keep = line.find(mine) != std::string::npos;
        if (keep) std::fprintf(stderr, "%s\n", line.c_str());
    }
    in.close();
    DeleteFileW(file);
}
#else
void print_stacks() {}
#endif

class watchdog : public testing::EmptyTestEventListener {
public:
    explicit watchdog(std::chrono::seconds limit) : _limit(limit), _thread([this] { watch(); }) {}
    ~watchdog() override
    {
        {
            std::lock_guard<std::mutex> hold(_lock);
            _done = true;
        }
        _changed.notify_all();
        _thread.join();
    }

    void OnTestStart(testing::TestInfo const& test) override
    {
        std::lock_guard<std::mutex> hold(_lock);
        _test = std::string(test.test_suite_name()) + "." + test.name();
        _started = std::chrono::steady_clock::now();
        ++_generation;
        _changed.notify_all();
    }
    void OnTestEnd(testing::TestInfo const&) override
    {
        std::lock_guard<std::mutex> hold(_lock);
        _test.clear();
        ++_generation;
        _changed.notify_all();
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> hold(_lock);
        while (!_done) {
            if (_test.empty()) {
                _changed.wait(hold);
                continue;
            }
            auto const generation = _generation;
            if (_changed.wait_until(hold, _started + _limit,
                                    [&] { return _done || _generation != generation; }))
                continue;
            std::fprintf(stderr,
                         "\n[ WATCHDOG ] %s still runs after %lld s; where each thread waits:\n",
                         _test.c_str(), static_cast<long long>(_limit.count()));
            std::fflush(stderr);
            print_stacks();
            std::fprintf(stderr, "[ WATCHDOG ] %s hung\n", _test.c_str());
            std::fflush(stdout);
            std::fflush(stderr);
            std::_Exit(3);
        }
    }

    std::chrono::seconds const _limit;
    std::mutex _lock;
    std::condition_variable _changed;
    std::string _test;
    std::chrono::steady_clock::time_point _started;
    unsigned _generation = 0;
    bool _done = false;
    std::thread _thread;
};
} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    char const* limit = std::getenv("NURVO_TEST_LIMIT");
    long const seconds = limit ? std::strtol(limit, nullptr, 10) : 150;
    auto& listeners = testing::UnitTest::GetInstance()->listeners();
    // Owned here, not by the listener list, so that its thread is joined before main returns.
    std::unique_ptr<watchdog> guard;
    if (seconds > 0) {
        guard = std::make_unique<watchdog>(std::chrono::seconds(seconds));
        listeners.Append(guard.get());
    }
    int const result = RUN_ALL_TESTS();
    if (guard) listeners.Release(guard.get());
    return result;
}
