/*
 * Decimal text through std::to_string, which handles the smallest int too.
 */
#include "text/text.h"

std::string to_text(int value)
{
    return std::to_string(value);
}
