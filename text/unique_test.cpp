/*
 * Checks when win32::unique calls its closer. record_close appends each value to the shared vector
 * closed, so the tests see both the count and the order of closes; each test clears it first and
 * lets its owners die in an inner block before the final comparison.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "text/unique.h"

namespace {
std::vector<int> closed;

struct record_close {
    void operator()(int value) const { closed.push_back(value); }
};
using owner = win32::unique<int, record_close>;
using minus_one_owner = win32::unique<int, record_close, -1>;
} // namespace

TEST(unique, each_value_is_closed_exactly_once)
{
    closed.clear();
    {
        owner empty;
        owner first(1);
        owner second(2);
        owner moved(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_EQ(moved.get(), 1);
        second = std::move(moved); // closes 2, takes 1
        EXPECT_EQ(closed, std::vector<int>{2});
        // Moving to itself must neither close 1 nor lose it.
        second = std::move(second);
        EXPECT_EQ(second.get(), 1);
        owner third(3);
        third.reset(4); // closes 3
        EXPECT_EQ(third.release(), 4);
        EXPECT_FALSE(third);
    }
    // 4 was released, so only 1 is left to close.
    EXPECT_EQ(closed, (std::vector<int>{2, 3, 1}));
}

TEST(unique, the_invalid_value_is_never_closed)
{
    closed.clear();
    {
        minus_one_owner empty;
        EXPECT_FALSE(empty);
        EXPECT_EQ(empty.get(), -1);
        // With -1 as the invalid value, 0 is an ordinary one: it tests true and is closed.
        minus_one_owner zero(0);
        EXPECT_TRUE(zero);
        empty.reset(-1);
    }
    EXPECT_EQ(closed, std::vector<int>{0});
}
