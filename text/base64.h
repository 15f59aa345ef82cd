// Base64 (RFC 4648) as the settings file and MIME encoded words write it, and the modified
// form of IMAP mailbox names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace text {
enum class base64_form {
    padded,       // "+/" and "=" up to a multiple of four letters
    mailbox_name, // "+," and no padding, the bits of the last letter filled with zeros
    url           // "-_" and no padding (the URL- and file-name-safe alphabet)
};

std::string base64(std::string_view bytes, base64_form form = base64_form::padded);

// The bytes of padded Base64, or none when the text is not a multiple of four letters or
// holds anything else than the alphabet and one or two "=" at its very end. Strict on
// purpose: no blank, line break or missing padding is passed over, since a damaged value
// must read as damaged rather than as other bytes.
std::optional<std::string> unbase64(std::string_view text);

// The value 0 to 63 of a letter of the padded form's alphabet; -1 for anything else.
int base64_letter(char c);
} // namespace text
