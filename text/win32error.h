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

// Move-only owner of a handle-like value; Close is a callable type that releases it.
template <typename T, typename Close, T Invalid = T{}> class unique {
public:
    unique() = default;
    explicit unique(T value) : _value(value) {}
    unique(unique&& other) noexcept : _value(other.release()) {}
    unique& operator=(unique&& other) noexcept
    {
        if (this != &other) reset(other.release());
        return *this;
    }
    unique(const unique&) = delete;
    unique& operator=(const unique&) = delete;
    ~unique() { reset(); }

    T get() const { return _value; }
    explicit operator bool() const { return _value != Invalid; }
    T release()
    {
        T value = _value;
        _value = Invalid;
        return value;
    }
    void reset(T value = Invalid)
    {
        if (_value != Invalid) Close{}(_value);
        _value = value;
    }

private:
    T _value = Invalid;
};

struct close_handle {
    void operator()(HANDLE h) const { CloseHandle(h); }
};
using handle = unique<HANDLE, close_handle>;
} // namespace win32
