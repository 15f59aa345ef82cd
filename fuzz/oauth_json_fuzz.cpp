// The token endpoint's answer and a mail server's SASL error challenge over arbitrary
// bytes: whatever is accepted can go into a SASL message as it stands.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mailbox/oauth/sasl.h"
#include "mailbox/oauth/token_response.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    if (auto const response = oauth::parse_token_response(input);
        response && response->error.empty()) {
        oauth::initial_response(oauth::mechanism::xoauth2, "user", response->access_token);
        oauth::initial_response(oauth::mechanism::oauthbearer, "user", response->access_token);
    }
    oauth::sasl_error_status(input);
    return 0;
}
