// Move-only owner of a handle-like value. Portable: the Win32 kinds and their release calls
// are in text/win32handle.h.
#pragma once

namespace win32 {
// Close is a callable type that releases the value; Invalid is the value that owns nothing.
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
} // namespace win32
