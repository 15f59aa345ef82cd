/*
 * Checks the sign-in code against published examples, tables of accepted and refused input, and a
 * scripted token endpoint. Most tests call functions that depend only on their arguments. The
 * tokens tests instead pass the time in as plain seconds and plug the endpoint struct in as
 * refresher and keeper, so expiry, rotation and refusal run without a clock or a network. In those
 * tests the order of calls matters, since each refresh uses up one scripted answer.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "mailbox/oauth/account.h"
#include "mailbox/oauth/authorization.h"
#include "mailbox/oauth/pkce.h"
#include "mailbox/oauth/provider.h"
#include "mailbox/oauth/sasl.h"
#include "mailbox/oauth/token_response.h"
#include "mailbox/oauth/tokens.h"

using oauth::mechanism;

TEST(sasl, initial_responses)
{
    struct row {
        mechanism which;
        std::string user, token, expected;
    } const rows[] = {
        // The example of Google's XOAUTH2 description.
        {mechanism::xoauth2, "someuser@example.com",
         "ya29.vF9dft4qmTc2Nvb3RlckBhdHRhdmlzdGEuY29tCg",
         "dXNlcj1zb21ldXNlckBleGFtcGxlLmNvbQFhdXRoPUJlYXJlciB5YTI5LnZGOWRmdDRxbVRjMk52YjNSbGNrQmhkS"
         "FJo"
         "ZG1semRHRXVZMjl0Q2cBAQ=="},
        // RFC 7628's example without the optional host and port.
        {mechanism::oauthbearer, "user@example.com", "vF9dft4qmTc2Nvb3RlckBhbHRhdmlzdGEuY29tCg==",
         "bixhPXVzZXJAZXhhbXBsZS5jb20sAWF1dGg9QmVhcmVyIHZGOWRmdDRxbVRjMk52YjNSbGNrQmhiSFJoZG1semRHR"
         "XVZ"
         "Mjl0Q2c9PQEB"},
        // "=" and "," in the authorisation identity are escaped, or they would end it.
        {mechanism::oauthbearer, "a=b,c", "t", "bixhPWE9M0RiPTJDYywBYXV0aD1CZWFyZXIgdAEB"},
    };
    for (auto const& r : rows) {
        EXPECT_EQ(oauth::initial_response(r.which, r.user, r.token), r.expected) << r.user;
    }
    // The mechanisms end a failed exchange differently: XOAUTH2 with an empty response,
    // OAUTHBEARER with a short fixed one.
    EXPECT_EQ(oauth::abort_response(mechanism::xoauth2), "");
    EXPECT_EQ(oauth::abort_response(mechanism::oauthbearer), "AQ==");
}

TEST(sasl, refuses_what_would_change_the_message)
{
    // Control characters would add fields or protocol lines to the message. "=" is allowed in a
    // token only as trailing padding after other characters, so "==" and "t=t" are refused. The
    // first literal is split because "\x01a" would take the "a" as another hex digit.
    struct row {
        std::string user, token;
    } const rows[] = {
        {"a\x01"
         "auth=Bearer x",
         "t"},
        {"a\r\nb", "t"},
        {"a", ""},
        {"a", "t\x01\x01"},
        {"a", "t o"},
        {"a", "=="},
        {"a", "t=t"},
        {"a", "t\r\nA1 LOGOUT"},
    };
    for (auto const& r : rows) {
        for (auto which : {mechanism::xoauth2, mechanism::oauthbearer}) {
            EXPECT_THROW(oauth::initial_response(which, r.user, r.token), std::invalid_argument)
                << r.user << " / " << r.token;
        }
    }
}

TEST(pkce, rfc_7636_example_and_fresh_pairs)
{
    // RFC 7636, appendix B.
    EXPECT_EQ(oauth::s256("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    // Verifiers and states go into one set, so the eight rounds must yield sixteen different
    // values; a state that repeats a verifier fails too.
    std::set<std::string> seen;
    for (int i = 0; i < 8; ++i) {
        auto const pair = oauth::pkce::make();
        // 43 characters is the shortest verifier RFC 7636 allows, and the characters checked below
        // need no percent-encoding in a form.
        EXPECT_EQ(pair.verifier.size(), 43u);
        EXPECT_EQ(
            pair.verifier.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                            "0123456789-_"),
            std::string::npos);
        EXPECT_EQ(pair.challenge, oauth::s256(pair.verifier));
        EXPECT_TRUE(seen.insert(pair.verifier).second);
        EXPECT_TRUE(seen.insert(oauth::make_state()).second);
    }
}

TEST(authorization, url_carries_every_parameter_encoded)
{
    oauth::authorization request{"https://login.example.com/authorize",
                                 "client id&x",
                                 "http://127.0.0.1:49152/",
                                 "https://mail.example.com/ offline_access",
                                 "st-ate_",
                                 "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM",
                                 "alice@example.com"};
    EXPECT_EQ(oauth::authorization_url(request),
              "https://login.example.com/authorize?response_type=code&client_id=client%20id%26x"
              "&redirect_uri=http%3A%2F%2F127.0.0.1%3A49152%2F"
              "&scope=https%3A%2F%2Fmail.example.com%2F%20offline_access&state=st-ate_"
              "&code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"
              "&code_challenge_method=S256&login_hint=alice%40example.com");
    // The second pass reuses the request with a query already in the endpoint, so the parameters
    // must follow with "&", and with no hint, so login_hint must vanish rather than appear empty.
    request.endpoint = "https://login.example.com/authorize?tenant=x";
    request.login_hint.clear();
    auto const url = oauth::authorization_url(request);
    EXPECT_TRUE(
        url.starts_with("https://login.example.com/authorize?tenant=x&response_type=code&"));
    EXPECT_EQ(url.find("login_hint"), std::string::npos);
}

TEST(authorization, redirect_requests)
{
    // In the second row "a+b%2Bc" becomes "a b+c": the bare plus is a space, the escaped one a
    // plus, and the unknown scope is skipped. The refused rows each break one rule: no query,
    // neither code nor error, another method, a repeated code, an escape cut short, no HTTP
    // version, and code together with error.
    struct row {
        std::string line;
        std::optional<oauth::redirect> expected; // none: refused
    } const rows[] = {
        {"GET /?code=abc&state=xyz HTTP/1.1", oauth::redirect{"abc", "xyz", ""}},
        {"GET /?state=a+b%2Bc&code=c%2F1&scope=mail HTTP/1.1", oauth::redirect{"c/1", "a b+c", ""}},
        {"GET /?error=access_denied&state=s HTTP/1.1", oauth::redirect{"", "s", "access_denied"}},
        {"GET /favicon.ico HTTP/1.1", std::nullopt},
        {"GET /?state=s HTTP/1.1", std::nullopt},
        {"POST /?code=a&state=s HTTP/1.1", std::nullopt},
        {"GET /?code=a&code=b&state=s HTTP/1.1", std::nullopt},
        {"GET /?code=a%2&state=s HTTP/1.1", std::nullopt},
        {"GET /?code=a&state=s", std::nullopt},
        {"GET /?code=a&error=x&state=s HTTP/1.1", std::nullopt},
    };
    for (auto const& r : rows) {
        auto const got = oauth::parse_redirect(r.line);
        // ASSERT leaves the test at a mismatch, so past the next line both optionals hold a value
        // and may be dereferenced.
        ASSERT_EQ(got.has_value(), r.expected.has_value()) << r.line;
        if (!got) continue;
        EXPECT_EQ(got->code, r.expected->code) << r.line;
        EXPECT_EQ(got->state, r.expected->state) << r.line;
        EXPECT_EQ(got->error, r.expected->error) << r.line;
    }
}

TEST(authorization, token_endpoint_forms)
{
    // The empty secret must leave client_secret out of the body.
    EXPECT_EQ(oauth::code_request("c/1", "http://127.0.0.1:5/", "id", "v", ""),
              "grant_type=authorization_code&code=c%2F1&redirect_uri=http%3A%2F%2F127.0.0.1%3A5%2F"
              "&client_id=id&code_verifier=v");
    // The plus in "r+t" has to travel as %2B, since a form reader would take a bare one for a
    // space and see a different token.
    EXPECT_EQ(oauth::refresh_request("r+t", "id", "s e"),
              "grant_type=refresh_token&refresh_token=r%2Bt&client_id=id&client_secret=s%20e");
}

TEST(provider, known_hosts_and_endpoints)
{
    // Host names match without regard to case, and one trailing dot is tolerated. The match covers
    // the whole name: a known host followed by another domain belongs to no provider, and neither
    // does the bare "gmail.com".
    EXPECT_EQ(oauth::provider_of("outlook.office365.com"), oauth::provider::microsoft);
    EXPECT_EQ(oauth::provider_of("Outlook.Office.COM"), oauth::provider::microsoft);
    EXPECT_EQ(oauth::provider_of("pop-mail.outlook.com."), oauth::provider::microsoft);
    EXPECT_EQ(oauth::provider_of("imap.gmail.com"), oauth::provider::google);
    EXPECT_EQ(oauth::provider_of("POP.GOOGLEMAIL.COM"), oauth::provider::google);
    EXPECT_EQ(oauth::provider_of("imap.gmail.com.evil.example"), oauth::provider::none);
    EXPECT_EQ(oauth::provider_of("gmail.com"), oauth::provider::none);
    // For this provider the protocol changes the scope, while the token endpoint stays the same.
    auto const imap = oauth::endpoints_of(oauth::provider::microsoft, false);
    auto const pop = oauth::endpoints_of(oauth::provider::microsoft, true);
    EXPECT_EQ(imap.scope, "https://outlook.office.com/IMAP.AccessAsUser.All offline_access");
    EXPECT_EQ(pop.scope, "https://outlook.office.com/POP.AccessAsUser.All offline_access");
    EXPECT_EQ(imap.token, pop.token);
    EXPECT_EQ(oauth::endpoints_of(oauth::provider::google, true).token,
              "https://oauth2.googleapis.com/token");
    EXPECT_EQ(oauth::endpoints_of(oauth::provider::none, false), oauth::endpoints{});
}

TEST(provider, endpoints_that_may_get_a_token)
{
    struct row {
        std::string url;
        bool ok;
    } const rows[] = {
        {"https://login.example.com/token", true},
        {"HTTPS://login.example.com/token", true},
        {"http://127.0.0.1:8080/token", true},
        {"http://127.1.2.3/token", true},
        {"http://[::1]:8080/token", true},
        {"http://login.example.com/token", false},
        {"http://localhost/token", false},
        {"http://127.0.0.1.example.com/token", false},
        {"http://127.0.0.1@evil.example/token", false},
        {"http://10.0.0.1/token", false},
        {"http://127.0.0.256/", false},
        {"ftp://127.0.0.1/", false},
        {"https://", false},
        {"", false},
    };
    for (auto const& r : rows) EXPECT_EQ(oauth::acceptable_endpoint(r.url), r.ok) << r.url;
}

TEST(token_response, answers_of_a_token_endpoint)
{
    auto ok = oauth::parse_token_response(
        R"({"access_token":"a.b-c","token_type":"Bearer","expires_in":3599,"refresh_token":"r1","scope":"x"})");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->access_token, "a.b-c");
    EXPECT_EQ(ok->refresh_token, "r1");
    EXPECT_EQ(ok->expires_in, 3599);
    EXPECT_TRUE(ok->error.empty());

    // The lifetime is also accepted as a string of digits, and a missing refresh token is no
    // failure.
    auto quoted = oauth::parse_token_response(R"({"access_token":"t","expires_in":"60"})");
    ASSERT_TRUE(quoted);
    EXPECT_EQ(quoted->expires_in, 60);
    EXPECT_TRUE(quoted->refresh_token.empty());

    // A refusal is a valid answer: the result is present, with error filled and no access token.
    // An empty optional is kept for text that is neither a grant nor a refusal.
    auto refused = oauth::parse_token_response(
        R"({"error":"invalid_grant","error_description":"AADSTS70008: expired"})");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->error, "invalid_grant");
    EXPECT_EQ(refused->error_description, "AADSTS70008: expired");
    EXPECT_TRUE(refused->access_token.empty());

    // Among these are wrong JSON types, a missing closing brace, a token type other than Bearer,
    // tokens holding a space or line break, and a body one byte over the limit. The failure
    // message is cut to 60 characters, mainly for that last one.
    for (std::string const& bad : std::initializer_list<std::string>{
             "", "[]", "{}", "{\"access_token\":5}", "{\"access_token\":\"a b\"}",
             "{\"access_token\":\"t\",\"token_type\":\"mac\"}", "{\"access_token\":\"t\"",
             "{\"access_token\":\"t\r\nA LOGOUT\"}", std::string(oauth::response_limit + 1, ' ')}) {
        EXPECT_FALSE(oauth::parse_token_response(bad)) << bad.substr(0, 60);
    }
    // Deep nesting is cut while parsing; the flat members still count.
    std::string deep =
        "{\"access_token\":\"t\",\"x\":" + std::string(10000, '[') + std::string(10000, ']') + "}";
    auto shallow = oauth::parse_token_response(deep);
    ASSERT_TRUE(shallow);
    EXPECT_EQ(shallow->access_token, "t");
}

TEST(token_response, sasl_error_challenges)
{
    // The status is returned as the server wrote it, whether a number or a word. The empty
    // optional covers an empty challenge, undecodable text and an object without a status.
    EXPECT_EQ(oauth::sasl_error_status(
                  "eyJzdGF0dXMiOiI0MDEiLCJzY2hlbWVzIjoiYmVhcmVyIiwic2NvcGUiOiJtYWlsIn0="),
              "401");
    EXPECT_EQ(oauth::sasl_error_status("eyJzdGF0dXMiOiJpbnZhbGlkX3Rva2VuIn0="), "invalid_token");
    EXPECT_FALSE(oauth::sasl_error_status(""));
    EXPECT_FALSE(oauth::sasl_error_status("not base64"));
    EXPECT_FALSE(oauth::sasl_error_status("e30=")); // {}
}

TEST(account, endpoints_and_client_from_the_first_place_that_names_them)
{
    auto const microsoft = oauth::account_for("outlook.office365.com", false, {}, {"pref-id", ""});
    EXPECT_EQ(microsoft.where, oauth::endpoints_of(oauth::provider::microsoft, false));
    EXPECT_EQ(microsoft.who.id, "pref-id");
    EXPECT_TRUE(microsoft.complete());

    // The mailbox's keys override the provider's, and its client id the preferences'; a
    // secret stays with the id it belongs to.
    auto const own = oauth::account_for("imap.gmail.com", false, {"", "", "scope-x", "own-id", ""},
                                        {"pref-id", "pref-secret"});
    EXPECT_EQ(own.where.authorize, "https://accounts.google.com/o/oauth2/v2/auth");
    EXPECT_EQ(own.where.scope, "scope-x");
    EXPECT_EQ(own.who.id, "own-id");
    EXPECT_EQ(own.who.secret, "");

    // Another server needs every key of its own; this build names no client.
    auto const unknown = oauth::account_for("mail.example.org", true, {}, {});
    EXPECT_FALSE(unknown.complete());
    // This holds only in a build without NURVO_OAUTH_CLIENT_GOOGLE; with that defined, the
    // compiled-in id would come back here.
    EXPECT_EQ(oauth::account_for("imap.gmail.com", false, {}, {}).who.id, "");
    // For a host of no known provider, own endpoints, scope and client id are enough; the empty
    // secret does not make the account incomplete.
    auto const hosted = oauth::account_for(
        "mail.example.org", true,
        {"https://id.example.org/auth", "https://id.example.org/token", "mail", "nurvo", ""}, {});
    EXPECT_TRUE(hosted.complete());
}

namespace {
// Plays the token endpoint and the store for refresh tokens. It hands out the given answers in
// order and records which refresh token each request carried and which were handed over for
// keeping.
struct endpoint {
    explicit endpoint(std::vector<oauth::token_response> given) : answers(std::move(given)) {}

    std::vector<oauth::token_response> answers;
    std::vector<std::string> asked;
    std::vector<std::string> kept;

    oauth::tokens::refresher refresher()
    {
        // The lambda holds a pointer to this object, which must outlive it. Each call needs an
        // answer left, because front() on an empty vector is undefined; a test has to script one
        // for each refresh it expects.
        return [this](std::string const& refresh_token) {
            asked.push_back(refresh_token);
            auto answer = answers.front();
            answers.erase(answers.begin());
            return answer;
        };
    }
    oauth::tokens::keeper keeper()
    {
        return [this](std::string const& token) { kept.push_back(token); };
    }
};

// The default empty refresh token stands for a server that does not rotate it, so the one already
// held stays in use.
oauth::token_response granted(std::string access, std::int64_t life, std::string refresh = "")
{
    oauth::token_response answer;
    answer.access_token = std::move(access);
    answer.expires_in = life;
    answer.refresh_token = std::move(refresh);
    return answer;
}

oauth::token_response refusal(std::string error)
{
    oauth::token_response answer;
    answer.error = std::move(error);
    return answer;
}
} // namespace

TEST(tokens, refreshed_when_less_than_a_minute_is_left_or_when_refused)
{
    // The first token is fetched at 1000 and ends at 4600. At 4539 it has 61 s left and is reused;
    // at 4540 exactly 60 s are left, which already renews it. stale() ignores that margin and
    // turns true only at 4600.
    endpoint server({granted("a1", 3600), granted("a2", 3600, "r2"), granted("a3", 100)});
    oauth::tokens held("r1");
    EXPECT_EQ(held.access(1000, false, server.refresher(), server.keeper()), "a1");
    EXPECT_EQ(held.access(1000 + 3600 - 61, false, server.refresher(), server.keeper()), "a1");
    EXPECT_FALSE(held.stale(1000 + 3599));
    EXPECT_TRUE(held.stale(1000 + 3600));
    // 60 s before the end it is renewed, and the rotated refresh token is kept first.
    EXPECT_EQ(held.access(1000 + 3600 - 60, false, server.refresher(), server.keeper()), "a2");
    EXPECT_EQ(server.kept, std::vector<std::string>{"r2"});
    // A server that refused the token gets a fresh one at once, asked with the new token.
    EXPECT_EQ(held.access(5000, true, server.refresher(), server.keeper()), "a3");
    EXPECT_EQ(server.asked, (std::vector<std::string>{"r1", "r1", "r2"}));
}

TEST(tokens, a_dead_refresh_token_is_never_used_again)
{
    endpoint server({refusal("invalid_grant"), granted("a", 3600)});
    oauth::tokens held("r1");
    EXPECT_THROW(held.access(0, false, server.refresher(), server.keeper()), oauth::expired);
    EXPECT_TRUE(held.dead());
    // Even a forced call must throw without asking the server: the count stays 1 and the scripted
    // grant is left for later.
    EXPECT_THROW(held.access(10, true, server.refresher(), server.keeper()), oauth::expired);
    EXPECT_EQ(server.asked.size(), 1u);
    // Until the user signs in again.
    held.signed_in("r9", granted("first", 3600), 20);
    EXPECT_FALSE(held.dead());
    // The token from the sign-in at 20 lasts until 3620, so it is served without a request; the
    // forced call after it then asks with "r9".
    EXPECT_EQ(held.access(30, false, server.refresher(), server.keeper()), "first");
    EXPECT_EQ(server.asked.size(), 1u);
    EXPECT_EQ(held.access(30, true, server.refresher(), server.keeper()), "a");
    EXPECT_EQ(server.asked.back(), "r9");

    // An empty refresh token counts as expired from the start. No scripted answer is left by now,
    // so the refresher must not be called.
    oauth::tokens none("");
    EXPECT_THROW(none.access(0, false, server.refresher(), server.keeper()), oauth::expired);
}

TEST(tokens, other_refusals_and_failures_leave_the_sign_in_alive)
{
    // Only invalid_grant ends the sign-in. Another refusal raises refused, and an exception from
    // the refresher passes through; after both the same refresh token must still work. The failing
    // refresher uses up no answer, so the grant remains for the last call.
    endpoint server({refusal("invalid_client"), granted("a", -1)});
    oauth::tokens held("r1");
    EXPECT_THROW(held.access(0, false, server.refresher(), server.keeper()), oauth::refused);
    EXPECT_FALSE(held.dead());
    oauth::tokens::refresher down = [](std::string const&) -> oauth::token_response {
        throw std::runtime_error("WinHTTP error #12029");
    };
    EXPECT_THROW(held.access(0, false, down, server.keeper()), std::runtime_error);
    EXPECT_FALSE(held.dead());
    // Without expires_in the token is taken to live five minutes.
    EXPECT_EQ(held.access(0, false, server.refresher(), server.keeper()), "a");
    EXPECT_FALSE(held.stale(299));
    EXPECT_TRUE(held.stale(300));
}
