// The password forms over arbitrary stored values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "setting/password_form.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view value(reinterpret_cast<const char*>(data), size);
    setting::kind_of_password(value);
    setting::unscramble(value);
    setting::protected_blob(value);
    // Any bytes stored in the protected form come back unchanged.
    if (setting::protected_blob(setting::protected_text(value)) != value) std::abort();
    return 0;
}
