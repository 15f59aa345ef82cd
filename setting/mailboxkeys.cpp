/*
 * Converts a mailbox section between stored text and typed fields. Reading starts from the
 * defaults and lets the values present replace them. Writing stores uri and period every time and
 * erases other keys whose field is unset or at its default. The password and a non-empty token
 * pass through the caller's functions both ways.
 */
#include "setting/mailboxkeys.h"

#include "setting/tuple.h"
#include "text/ascii.h"
#include "text/text.h"

std::string setting::mailboxkeys::played_sound() const
{
    return expand_env(sound);
}

std::string setting::mailboxkeys::whole(std::string_view value)
{
    // With '\0' as the separator a comma is ordinary text, so "mail.exe -a,b" stays one field.
    tuple t{std::string(value), '\0'};
    std::string text;
    t.get(text);
    return text;
}

std::string setting::mailboxkeys::mailer(const storage& section)
{
    return whole(section.read("mua"));
}

bool setting::mailboxkeys::upgraded() const
{
    int upgraded = 0;
    tuple(tls).get(upgraded);
    return upgraded != 0;
}

setting::mailboxkeys setting::mailboxkeys::read(storage& section, const password_reader& password)
{
    mailboxkeys keys;
    keys.uri = section.read(uri_key);
    keys.password = password(section, password_key);
    read_tuple(section, "ip").get(keys.ip);
    read_tuple(section, "verify").get(keys.verify);
    tuple period = read_tuple(section, "period");
    // Each get takes the next field, so minutes must come before immediately: "5,0" gives 5 and 0,
    // while ",0" keeps the 15 minutes and gives 0.
    if (int minutes; period.get(minutes)) keys.minutes = minutes;
    period.get(keys.immediately);
    keys.sound = section.read("sound");
    keys.mua = section.read("mua");
    keys.tls = section.read(tls_key);
    keys.oauth2 = text::same_letters(section.read("auth"), "oauth2");
    keys.token = password(section, token_key);
    keys.oauth_authorize = section.read("oauth-authorize");
    keys.oauth_token = section.read("oauth-token");
    keys.oauth_scope = section.read("oauth-scope");
    keys.oauth_client = section.read("oauth-client");
    keys.oauth_secret = section.read("oauth-secret");
    return keys;
}

void setting::mailboxkeys::write(storage& section, const password_writer& password) const
{
    auto write_or_erase = [&](_str key, std::string const& value) {
        if (value.empty())
            section.erase(key);
        else
            section.write(key, value);
    };
    section.write(uri_key, uri);
    write_or_erase(tls_key, tls);
    password(section, password_key, this->password);
    if (ip == 4 || ip == 6)
        write_int(section, "ip", ip);
    else
        section.erase("ip");
    // Level 3 is what a missing key reads as, so it is erased together with the values out of
    // range.
    if (verify >= 0 && verify <= 2)
        write_int(section, "verify", verify);
    else
        section.erase("verify");
    section.write("period", std::to_string(minutes) + (immediately ? "" : ",0"));
    write_or_erase("sound", sound);
    write_or_erase("mua", mua);
    write_or_erase("auth", oauth2 ? "oauth2" : "");
    // An empty token is not handed to the writer, which could store a non-empty protected form of
    // it.
    if (token.empty())
        section.erase(token_key);
    else
        password(section, token_key, token);
    write_or_erase("oauth-authorize", oauth_authorize);
    write_or_erase("oauth-token", oauth_token);
    write_or_erase("oauth-scope", oauth_scope);
    write_or_erase("oauth-client", oauth_client);
    write_or_erase("oauth-secret", oauth_secret);
}
