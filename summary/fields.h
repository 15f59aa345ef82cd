// Integers as one settings value: decimal, joined with "," and no spaces ("120,80,160,90").
#pragma once

#include <initializer_list>
#include <span>
#include <string>

namespace listing {
std::string fields(std::span<const int> values);
std::string fields(std::initializer_list<int> values);
} // namespace listing
