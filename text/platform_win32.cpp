#include <windows.h>

#include "text/text.h"

std::string expand_env(std::string_view text) { return std::string(text); }

bool text::leadbyte(unsigned char byte) { return IsDBCSLeadByte(byte); }
