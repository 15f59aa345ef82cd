#include <windows.h>

#include "summary/local_time.h"

#include <cstdint>
#include <limits>

namespace {
// Seconds from 1601-01-01, where file times start, to 1970-01-01.
constexpr std::int64_t epoch = 11644473600;
constexpr std::int64_t ticks = 10000000;

template <typename Format> std::string formatted(Format format)
{
    int size = format(nullptr, 0);
    if (size <= 0) return {};
    std::string text(size, '\0');
    size = format(text.data(), size);
    if (size <= 0) return {};
    text.resize(size - 1);
    return text;
}
} // namespace

std::string local_time_text(std::int64_t seconds)
{
    // A date from a mail header can lie anywhere; outside the file time range it would
    // overflow the conversion.
    if (seconds < -epoch || seconds > std::numeric_limits<std::int64_t>::max() / ticks - epoch)
        return {};
    ULARGE_INTEGER value;
    value.QuadPart = static_cast<ULONGLONG>((seconds + epoch) * ticks);
    FILETIME utc{value.LowPart, value.HighPart}, local;
    SYSTEMTIME time;
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &time)) return {};
    std::string date = formatted([&](char* out, int size) {
        return GetDateFormatA(LOCALE_USER_DEFAULT, DATE_LONGDATE, &time, nullptr, out, size);
    });
    std::string clock = formatted([&](char* out, int size) {
        return GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &time, nullptr, out, size);
    });
    if (date.empty() || clock.empty()) return {};
    return date + " " + clock;
}
