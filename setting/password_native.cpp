// The native build has no data protection: a protected value reads as empty (as one made by
// another user does), and nothing is written protected.
#include "setting/password.h"

#include "setting/password_form.h"

std::string setting::read_password(storage& storage, _str key)
{
    auto value = storage.read(key);
    switch (kind_of_password(value)) {
    case password_kind::scrambled:
        return unscramble(value);
    case password_kind::plain:
        return value;
    case password_kind::empty:
    case password_kind::protected_:
        break;
    }
    return {};
}

void setting::write_password(storage&, _str, std::string_view) {}
