#include <gtest/gtest.h>

#include "text/text.h"

TEST(to_text, signed_decimal)
{
    EXPECT_EQ(to_text(-1), "-1");
    EXPECT_EQ(to_text(0), "0");
}
