// The exception for a failed system call: "WinAPI error #" and the decimal error code.
#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>

namespace win32 {
class error : public std::runtime_error {
public:
    explicit error(DWORD code = GetLastError())
        : std::runtime_error("WinAPI error #" + std::to_string(code)), _code(code)
    {
    }
    DWORD code() const { return _code; }

private:
    DWORD _code;
};
} // namespace win32
