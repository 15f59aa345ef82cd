/*
 * Table-driven checks of to_text and expand_env. The expansion tests first set variables in the
 * process's own environment, by the call each platform offers, and leave them set afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "text/text.h"

TEST(to_text, signed_decimal)
{
    EXPECT_EQ(to_text(-1), "-1");
    EXPECT_EQ(to_text(0), "0");
    // Written as a subtraction because 2147483648 does not fit an int and cannot simply be negated
    // as one.
    EXPECT_EQ(to_text(-2147483647 - 1), "-2147483648");
}

TEST(expand_env, defined_and_undefined_variables)
{
#ifdef _WIN32
    _putenv("NURVO_TEXT_TEST=value");
#else
    setenv("NURVO_TEXT_TEST", "value", 1);
#endif
    struct row {
        const char* text;
        const char* expanded;
    } const rows[] = {
        {"%NURVO_TEXT_TEST%", "value"},
        {"a%NURVO_TEXT_TEST%b%NURVO_TEXT_TEST%", "avaluebvalue"},
        {"%NURVO_UNDEFINED%", "%NURVO_UNDEFINED%"},
        {"%NURVO_UNDEFINED%NURVO_TEXT_TEST%", "%NURVO_UNDEFINED%NURVO_TEXT_TEST%"},
        {"%NURVO_UNDEFINED%%NURVO_TEXT_TEST%", "%NURVO_UNDEFINED%value"},
        {"50% off", "50% off"},
        {"%", "%"},
        {"", ""},
    };
    for (const auto& r : rows) EXPECT_EQ(expand_env(r.text), r.expanded) << r.text;
}

TEST(expand_env, result_longer_and_shorter_than_the_text)
{
    // Long enough that 14 characters of source become 302, which overflows the Win32 version's
    // first buffer of 15 and forces its second call.
    std::string value(300, 'v');
#ifdef _WIN32
    _putenv(("NURVO_LONG=" + value).c_str());
#else
    setenv("NURVO_LONG", value.c_str(), 1);
#endif
    EXPECT_EQ(expand_env("<%NURVO_LONG%>"), "<" + value + ">");
    EXPECT_EQ(expand_env("%NURVO_LONG%%NURVO_LONG%"), value + value);
}
