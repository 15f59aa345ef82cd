// The text forms a password takes in the settings file. The protected form is ours; the
// scrambled form (0x7F, then two Base64 letters per byte) comes from older files and is
// only ever read.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace setting {
enum class password_kind { empty, protected_, scrambled, plain };

password_kind kind_of_password(std::string_view value);

// The stored text of a protected blob.
std::string protected_text(std::string_view blob);
// The blob of a protected value; none when its Base64 is damaged.
std::optional<std::string> protected_blob(std::string_view value);

// The password of a scrambled value; empty when the value is malformed.
std::string unscramble(std::string_view value);
} // namespace setting
