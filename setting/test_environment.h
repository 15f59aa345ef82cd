// Test support: sets an environment variable of this process, for tests of the expansion
// in settings values.
#pragma once

#include <cstdlib>
#include <string>

inline void set_variable(const char* name, const char* value)
{
#ifdef _WIN32
    _putenv((std::string(name) + "=" + value).c_str());
#else
    setenv(name, value, 1);
#endif
}
