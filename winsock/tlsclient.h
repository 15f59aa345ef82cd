// The client side of a TLS connection over Schannel. It knows nothing of sockets: a derived
// class supplies the transport. The server certificate is checked by verify alone; the
// provider is told to validate nothing.
#pragma once

#define SECURITY_WIN32
#include <windows.h>

#include <wincrypt.h>

#include <schannel.h>
#include <security.h>

#include <cstddef>
#include <string>
#include <vector>

#include "winsock/winsock.h"

class winsock::tlsclient {
public:
    // "SSPI error #0x" and the status in lower-case hexadecimal.
    class error : public winsock::error {
    public:
        explicit error(SECURITY_STATUS status, cause why = cause::other);
        SECURITY_STATUS status() const { return static_cast<SECURITY_STATUS>(code()); }
    };

    // Flags of verify, each waiving one test of the chain policy.
    static constexpr DWORD ignore_revocation = 0x80;
    static constexpr DWORD ignore_unknown_ca = 0x100;
    static constexpr DWORD ignore_wrong_usage = 0x200;
    static constexpr DWORD ignore_date = 0x2000;

    tlsclient(tlsclient const&) = delete;
    tlsclient& operator=(tlsclient const&) = delete;
    // Deletes a context still in use without an alert (the transport is gone by now) and
    // releases the credentials. Owners call shutdown first, while the transport is open.
    virtual ~tlsclient();

    // Runs the handshake to completion. `host` goes to the server in its IDN form as the
    // server name, so that hosts serving many names present the right certificate; IP
    // addresses are not sent. A failure shuts the connection down before it is thrown; one
    // of the provider is thrown as cause::handshake.
    void handshake(std::string const& host);
    // Whether the server certificate passes the SSL chain policy for `host` with the tests
    // that `checks` waives left out, and its chain reaches a trusted root with sound
    // signatures (ignore_unknown_ca waives the root, never a signature).
    bool verify(std::string const& host, DWORD checks);
    // Decrypted bytes; 0 only when the transport ended between records or `size` is 0.
    std::size_t read(char* buffer, std::size_t size);
    // Sends one record of at most the maximum message size; returns how much it carried.
    std::size_t write(char const* data, std::size_t length);
    // Sends the closing alert while the transport is open, then deletes the context.
    void shutdown() noexcept;

protected:
    // Acquires the client credentials.
    tlsclient();

    virtual bool connected() const = 0;
    virtual std::size_t recv(char* buffer, std::size_t size) = 0;
    virtual std::size_t send(char const* data, std::size_t length) = 0;

private:
    void run_handshake();
    SECURITY_STATUS negotiate(SecBufferDesc* input);
    void send_all(char const* data, std::size_t length);

    CredHandle _credentials{};
    CtxtHandle _context{};
    CtxtHandle* _inuse = nullptr;
    SecPkgContext_StreamSizes _sizes{};
    // Schannel decrypts a whole record at a time, and a record may hold more plaintext than
    // the caller asked for: the rest waits in _leftover, _position bytes of it already handed
    // out, and read serves it before it decrypts anything else.
    std::string _leftover;
    std::size_t _position = 0;
    // Ciphertext as it came from the transport: handshake messages first, then room for one
    // whole record, so a record still incomplete in a full buffer is damaged rather than
    // short. A receive may also carry the start of the next record (or, after the handshake,
    // the greeting); Schannel names those bytes as extra, and the first _extra bytes of the
    // buffer are them, moved to its front, to be decrypted before the transport is read again.
    std::vector<char> _buffer;
    std::size_t _extra = 0;
    std::string _target;
};
