/*
 * Turns untrusted JSON into a token response or a SASL error status. Both paths go through
 * object(), which bounds size and depth, and string_member(), which treats a member of the wrong
 * type as missing. Malformed input yields none and does not throw.
 */
#include "mailbox/oauth/token_response.h"

#include "mailbox/oauth/sasl.h"
#include "text/ascii.h"
#include "text/base64.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>

namespace {
using json = nlohmann::json;

// Answers are flat objects; anything nested deeper is dropped while it is parsed, so a
// hostile answer cannot make the parser build a deep tree.
constexpr int depth_limit = 4;

// The size is checked before parsing starts. The final `false` turns off parse exceptions, so a
// syntax error gives a discarded value, which is tested together with the object type.
std::optional<json> object(std::string_view text)
{
    if (text.size() > oauth::response_limit) return std::nullopt;
    json::parser_callback_t const shallow = [](int depth, json::parse_event_t, json&) {
        return depth <= depth_limit;
    };
    auto parsed = json::parse(text.begin(), text.end(), shallow, false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    return parsed;
}

std::string string_member(json const& object, char const* name)
{
    auto const found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}
} // namespace

std::optional<oauth::token_response> oauth::parse_token_response(std::string_view text)
{
    auto const answer = object(text);
    if (!answer) return std::nullopt;
    token_response response;
    // An error decides the outcome first: a refusal carries no access token and would fail the
    // token check below.
    response.error = string_member(*answer, "error");
    if (!response.error.empty()) {
        response.error_description = string_member(*answer, "error_description");
        return response;
    }
    response.access_token = string_member(*answer, "access_token");
    // A missing token is empty here and fails this check too.
    if (!b64token(response.access_token)) return std::nullopt;
    auto const type = string_member(*answer, "token_type");
    if (!type.empty() && !text::same_letters(type, "Bearer")) return std::nullopt;
    response.refresh_token = string_member(*answer, "refresh_token");
    // Whatever fits neither branch, such as a negative or fractional number, leaves expires_in at
    // -1, not given.
    if (auto const expires = answer->find("expires_in"); expires != answer->end()) {
        // Some servers send the number as a string.
        if (expires->is_number_unsigned()) {
            // Values above the signed maximum are capped, since the cast would otherwise make them
            // negative.
            auto constexpr most =
                static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
            response.expires_in =
                static_cast<std::int64_t>(std::min(expires->get<std::uint64_t>(), most));
        } else if (expires->is_string()) {
            auto const digits = expires->get<std::string>();
            // Nine digits at most, so stoll cannot overflow: "3600" gives 3600, while "3600s" is
            // ignored.
            if (!digits.empty() && digits.size() < 10 &&
                digits.find_first_not_of("0123456789") == std::string::npos) {
                response.expires_in = std::stoll(digits);
            }
        }
    }
    return response;
}

std::optional<std::string> oauth::sasl_error_status(std::string_view challenge)
{
    auto const bytes = text::unbase64(challenge);
    if (!bytes) return std::nullopt;
    // The size limit applies to the decoded bytes, not to the Base64 text.
    auto const answer = object(*bytes);
    if (!answer) return std::nullopt;
    auto status = string_member(*answer, "status");
    if (status.empty()) return std::nullopt;
    return status;
}
