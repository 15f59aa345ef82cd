#include "setting/password.h"

#include <windows.h>

#include <wincrypt.h>

#include "setting/password_form.h"
#include "text/win32error.h"

namespace {
// Owns what CryptProtectData and CryptUnprotectData hand back; wipes it first, since it
// may be a password in the clear.
class crypt_blob {
public:
    crypt_blob() = default;
    crypt_blob(const crypt_blob&) = delete;
    crypt_blob& operator=(const crypt_blob&) = delete;
    ~crypt_blob()
    {
        if (blob.pbData) {
            SecureZeroMemory(blob.pbData, blob.cbData);
            LocalFree(blob.pbData);
        }
    }
    std::string text() const { return {reinterpret_cast<const char*>(blob.pbData), blob.cbData}; }

    DATA_BLOB blob{0, nullptr};
};

DATA_BLOB input(std::string_view bytes)
{
    return {static_cast<DWORD>(bytes.size()),
            reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

std::string unprotect(std::string_view value)
{
    auto blob = setting::protected_blob(value);
    if (!blob) return {};
    DATA_BLOB in = input(*blob);
    crypt_blob out;
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &out.blob)) {
        return {};
    }
    return out.text();
}
} // namespace

std::string setting::read_password(storage& storage, _str key)
{
    auto value = storage.read(key);
    switch (kind_of_password(value)) {
    case password_kind::empty:
        return {};
    case password_kind::protected_:
        // Another user's or machine's value reads as empty and stays as it is: it may still
        // be read where it was made.
        return unprotect(value);
    case password_kind::scrambled: {
        auto password = unscramble(value);
        // A damaged value is left alone rather than replaced by an empty password.
        if (!password.empty()) write_password(storage, key, password);
        return password;
    }
    case password_kind::plain:
        write_password(storage, key, value);
        return value;
    }
    return {};
}

void setting::write_password(storage& storage, _str key, std::string_view password)
{
    DATA_BLOB in = input(password);
    crypt_blob out;
    if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &out.blob)) {
        return;
    }
    storage.write(key, protected_text(out.text()));
}
