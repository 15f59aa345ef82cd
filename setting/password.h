// Mailbox passwords in the settings. A password never stays readable in the file: it is
// stored protected for the current user (Windows data protection), and an old value in
// plain or scrambled form is read once and rewritten protected.
#pragma once

#include <string>
#include <string_view>

#include "setting/repository.h"

namespace setting {
// Empty when the key is missing or the value cannot be unprotected (a file copied from
// another user or machine); such a value is left as it is in the file.
std::string read_password(storage& storage, _str key);
// Nothing is written when the system refuses to protect the text.
void write_password(storage& storage, _str key, std::string_view password);
} // namespace setting
