// The values of a mailbox section with their defaults, as the engine loads them and the
// mailbox dialog edits them. The password goes through functions the caller passes, so
// that its protection (Win32) stays out of the portable reading and writing.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "setting/repository.h"

namespace setting {
struct mailboxkeys {
    static constexpr const char* uri_key = "uri";
    static constexpr const char* password_key = "passwd";
    static constexpr const char* tls_key = "tls";
    static constexpr const char* token_key = "token";

    // "uri", as written.
    std::string uri;
    std::string password;
    // "ip": 4 or 6; anything else leaves the IP version unspecified.
    int ip = 0;
    // "verify": the certificate verification level, 0 to 3.
    int verify = 3;
    // "period": minutes between fetches, then whether to stay connected when the server
    // allows it (non-zero).
    long long minutes = 15;
    int immediately = 1;
    // "sound" and "mua" as written, environment variables unexpanded.
    std::string sound;
    std::string mua;
    // "tls" as written: non-zero once a plain connection to this server was upgraded.
    std::string tls;
    // "auth": "oauth2" signs in with OAuth 2.0; absent (or "password") logs in with the
    // password.
    bool oauth2 = false;
    // "token": the OAuth 2.0 refresh token, kept in the password's protected form.
    std::string token;
    // "oauth-authorize", "oauth-token", "oauth-scope", "oauth-client", "oauth-secret" as
    // written: the endpoints, scope and client of a server the program does not know, or
    // what overrides those of one it knows.
    std::string oauth_authorize, oauth_token, oauth_scope, oauth_client, oauth_secret;

    // The engine plays the whole value expanded, spaces and all.
    std::string played_sound() const;
    // The dialog edits the whole value, commas included, trimmed of spaces and tabs and
    // expanded; so does the summary window read the mailer.
    static std::string whole(std::string_view value);
    // The mailer command of a section, read so, without the other keys.
    static std::string mailer(const storage& section);
    bool upgraded() const;

    using password_reader = std::function<std::string(storage&, _str key)>;
    using password_writer = std::function<void(storage&, _str key, std::string_view)>;

    static mailboxkeys read(storage& section, const password_reader& password);
    // "ip" is erased unless 4 or 6, "verify" unless 0 to 2 (3 is the default), "auth"
    // unless OAuth 2.0, and "tls", "sound", "mua", "token" and the "oauth-" keys when empty.
    void write(storage& section, const password_writer& password) const;
};
} // namespace setting
