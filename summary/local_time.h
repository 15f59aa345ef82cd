// Dates as the summary list shows them.
#pragma once

#include <cstdint>
#include <string>

// The moment (seconds since 1970-01-01 UTC) in local time: the user's long date format, a
// space, and the user's time format without seconds. Empty when the system cannot format it.
std::string local_time_text(std::int64_t seconds);
