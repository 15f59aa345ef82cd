/*
 * Runs a TLS client on Schannel over a transport that a derived class supplies through recv(),
 * send() and connected(). handshake() comes first: it creates the context and sizes the buffer
 * that read(), write() and verify() depend on. `_buffer` holds encrypted input, and `_extra`
 * counts the bytes at its front that belong to the next message, which handshake and read() pass
 * to each other. `_leftover` keeps decrypted bytes that did not fit the caller's buffer. `_inuse`
 * is null until a context exists and again after shutdown().
 */
#include "winsock/tlsclient.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "text/win32.h"
#include "text/win32handle.h"

namespace {
// ISC_REQ_ALLOCATE_MEMORY leaves the allocation of output tokens to Schannel, so negotiate() has
// to free them. ISC_REQ_EXTENDED_ERROR makes a failed step produce an alert for the server.
constexpr ULONG requirements = ISC_REQ_REPLAY_DETECT | ISC_REQ_SEQUENCE_DETECT |
                               ISC_REQ_CONFIDENTIALITY | ISC_REQ_USE_SUPPLIED_CREDS |
                               ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_EXTENDED_ERROR | ISC_REQ_STREAM;
constexpr std::size_t handshake_buffer = 16384;
constexpr unsigned char alert_record = 21;

// Wine's Schannel keeps its table of credential and context handles without a lock, so calls
// from two fetch threads at once can corrupt it (a crash inside secur32.dll with mailboxes
// fetched side by side). Every call into the package goes through this lock; none of them
// waits for the network, so holding it costs little.
std::mutex package;

// The mutex is not recursive: `call` must not come back into serialized(), and it must not send or
// receive, or one slow server would hold up every other connection.
template <typename Call> SECURITY_STATUS serialized(Call&& call)
{
    std::lock_guard<std::mutex> hold(package);
    return call();
}

std::string hex(SECURITY_STATUS status)
{
    static char const digits[] = "0123456789abcdef";
    auto value = static_cast<unsigned long>(status);
    std::string text;
    // Takes the lowest digit first and puts each new one in front: 0x318 grows as "8", "18",
    // "318". The test comes last so that 0 gives "0" and not an empty text.
    do {
        text.insert(text.begin(), digits[value & 15]);
        value >>= 4;
    } while (value);
    return text;
}

// A server name for the handshake; IP literals are not names and are never sent.
bool address_literal(std::string const& host)
{
    if (host.find(':') != host.npos) return true;
    return !host.empty() && host.find_first_not_of("0123456789.") == host.npos;
}
} // namespace

winsock::tlsclient::error::error(SECURITY_STATUS status, cause why)
    : winsock::error("SSPI error #0x" + hex(status), static_cast<int>(status), why)
{
}

winsock::tlsclient::tlsclient()
{
    SCHANNEL_CRED description{};
    description.dwVersion = SCHANNEL_CRED_VERSION;
    // With manual validation Schannel completes a handshake without judging the server's
    // certificate; that is left to verify(), which the caller runs afterwards.
    description.dwFlags = SCH_CRED_USE_DEFAULT_CREDS | SCH_CRED_MANUAL_CRED_VALIDATION;
    TimeStamp expiry;
    SECURITY_STATUS const status = serialized([&] {
        return AcquireCredentialsHandleA(nullptr, const_cast<char*>(UNISP_NAME_A),
                                         SECPKG_CRED_OUTBOUND, nullptr, &description, nullptr,
                                         nullptr, &_credentials, &expiry);
    });
    if (status != SEC_E_OK) throw error(status);
}

// Sends no closing alert: the derived part is already destroyed, so its send() is out of reach. A
// derived class calls shutdown() in its own destructor for that. The context goes before the
// credentials it was made from.
winsock::tlsclient::~tlsclient()
{
    serialized([&] {
        if (_inuse) DeleteSecurityContext(_inuse);
        return FreeCredentialsHandle(&_credentials);
    });
}

// Does one step of the handshake: feeds `input` (null to start, or to fetch the closing alert) to
// Schannel and sends whatever token comes out. Failures are negative codes. A failed first step
// throws, since no context exists yet; later ones are returned, so that run_handshake() can tell
// an incomplete message from a real error.
SECURITY_STATUS winsock::tlsclient::negotiate(SecBufferDesc* input)
{
    SecBuffer token{0, SECBUFFER_TOKEN, nullptr};
    SecBufferDesc output{SECBUFFER_VERSION, 1, &token};
    ULONG attributes = 0;
    SECURITY_STATUS status = serialized([&] {
        return InitializeSecurityContextA(&_credentials, _inuse,
                                          _target.empty() ? nullptr : _target.data(), requirements,
                                          0, 0, input, 0, &_context, &output, &attributes, nullptr);
    });
    win32::context_buffer owned(token.pvBuffer);
    if (!_inuse) {
        if (status < 0) throw error(status);
        _inuse = &_context;
    }
    if (status == SEC_I_COMPLETE_NEEDED || status == SEC_I_COMPLETE_AND_CONTINUE) {
        SECURITY_STATUS const completed =
            serialized([&] { return CompleteAuthToken(&_context, &output); });
        if (completed < 0) throw error(completed);
        status = status == SEC_I_COMPLETE_NEEDED ? completed : SEC_I_CONTINUE_NEEDED;
    }
    // Also on failure: the provider's alert has to reach the server.
    if (token.pvBuffer && token.cbBuffer)
        send_all(static_cast<char const*>(token.pvBuffer), token.cbBuffer);
    return status;
}

void winsock::tlsclient::send_all(char const* data, std::size_t length)
{
    // send() may take only part of the data. It has to accept at least one byte or throw, as a
    // return of 0 would repeat the same call.
    while (length) {
        std::size_t const n = send(data, length);
        data += n;
        length -= n;
    }
}

void winsock::tlsclient::handshake(std::string const& host)
{
    std::string const name = winsock::idn(host);
    _target = address_literal(name) ? std::string() : name;
    run_handshake();
}

void winsock::tlsclient::run_handshake()
{
    try {
        // Filled only the first time. In a renegotiation the buffer already holds `_extra` bytes
        // that the handshake has yet to consume.
        if (_buffer.empty()) _buffer.assign(handshake_buffer, 0);
        SECURITY_STATUS status = negotiate(nullptr);
        std::size_t held = 0;
        while (status == SEC_I_CONTINUE_NEEDED) {
            if (_extra) {
                held = _extra;
                _extra = 0;
            } else {
                std::size_t const n = recv(_buffer.data() + held, _buffer.size() - held);
                if (!n) throw error(SEC_E_INCOMPLETE_MESSAGE);
                held += n;
            }
            SecBuffer in[2] = {{static_cast<ULONG>(held), SECBUFFER_TOKEN, _buffer.data()},
                               {0, SECBUFFER_EMPTY, nullptr}};
            SecBufferDesc input{SECBUFFER_VERSION, 2, in};
            status = negotiate(&input);
            if (status == SEC_E_INCOMPLETE_MESSAGE) {
                // The bytes stay and the next recv appends to them: with 100 held, it writes at
                // offset 100. When the buffer is full there is no room to go on, and the error
                // stands.
                if (held < _buffer.size()) status = SEC_I_CONTINUE_NEEDED;
            } else if (in[1].BufferType == SECBUFFER_EXTRA && in[1].cbBuffer) {
                // The input ended with bytes of the next message. With 500 held and 120 extra,
                // bytes 380 to 499 move to the front and the next pass uses them before it
                // receives more. If the handshake is over, they wait there for read().
                _extra = in[1].cbBuffer;
                std::memmove(_buffer.data(), _buffer.data() + held - _extra, _extra);
            } else {
                held = 0;
            }
            if (status < 0) throw error(status);
        }
        status = serialized(
            [&] { return QueryContextAttributesA(&_context, SECPKG_ATTR_STREAM_SIZES, &_sizes); });
        if (status != SEC_E_OK) throw error(status);
        // Room for one record of the largest size. Resizing keeps the front of the buffer, where
        // `_extra` bytes may lie.
        _buffer.resize(std::size_t{_sizes.cbHeader} + _sizes.cbMaximumMessage + _sizes.cbTrailer);
    } catch (error const& e) {
        shutdown();
        // Only TLS errors are marked as handshake failures; errors of the transport, such as a
        // time-out, pass through unchanged below.
        throw error(e.status(), error::cause::handshake);
    } catch (...) {
        shutdown();
        throw;
    }
}

std::size_t winsock::tlsclient::read(char* buffer, std::size_t size)
{
    if (!_leftover.empty()) {
        std::size_t const n = std::min(size, _leftover.size() - _position);
        std::memcpy(buffer, _leftover.data() + _position, n);
        _position += n;
        if (_position == _leftover.size()) _leftover.clear();
        return n;
    }
    _position = 0;
    // Without this a zero-size read would never leave the loop, as `copied` could not grow.
    if (!size) return 0;
    std::size_t copied = 0, held = 0;
    // Repeats until there is data to return, because a record may carry none.
    while (!copied) {
        if (_extra) {
            held = _extra;
            _extra = 0;
        } else {
            std::size_t const n = recv(_buffer.data() + held, _buffer.size() - held);
            if (!n) {
                // The end of the stream between two records is reported as 0, inside a record as
                // an error.
                if (!held) return 0;
                throw error(SEC_E_INCOMPLETE_MESSAGE);
            }
            held += n;
        }
        SecBuffer parts[4] = {{static_cast<ULONG>(held), SECBUFFER_DATA, _buffer.data()},
                              {0, SECBUFFER_EMPTY, nullptr},
                              {0, SECBUFFER_EMPTY, nullptr},
                              {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc message{SECBUFFER_VERSION, 4, parts};
        SECURITY_STATUS status =
            serialized([&] { return DecryptMessage(&_context, &message, 0, nullptr); });
        if (status == SEC_E_INCOMPLETE_MESSAGE && held < _buffer.size()) continue;
        if (status < 0) throw error(status);
        for (auto const& part : parts) {
            if (part.BufferType == SECBUFFER_DATA && part.cbBuffer) {
                auto const* data = static_cast<char const*>(part.pvBuffer);
                // A read of 100 bytes that meets a record of 250 copies 100 and keeps 150, which
                // later calls return without touching the network.
                std::size_t const n = std::min<std::size_t>(size - copied, part.cbBuffer);
                std::memcpy(buffer + copied, data, n);
                copied += n;
                _leftover.append(data + n, part.cbBuffer - n);
            } else if (part.BufferType == SECBUFFER_DATA) {
                // Wine reports the server's close_notify as success with no data (and may
                // leave no pointer to copy from).
                if (status == SEC_E_OK && static_cast<unsigned char>(_buffer[0]) == alert_record)
                    status = SEC_I_CONTEXT_EXPIRED;
            } else if (part.BufferType == SECBUFFER_EXTRA) {
                // Decryption works in place, so this move may overwrite the plaintext. The data
                // part stands before the extra part in the array and has been copied out by now.
                std::memmove(_buffer.data() + _extra, part.pvBuffer, part.cbBuffer);
                _extra += part.cbBuffer;
            }
        }
        if (status == SEC_I_CONTEXT_EXPIRED && !copied) throw error(SEC_E_CONTEXT_EXPIRED);
        // The context is still in use, so this continues on it, starting with the bytes kept in
        // `_extra`.
        if (status == SEC_I_RENEGOTIATE) run_handshake();
        held = 0;
    }
    return copied;
}

std::size_t winsock::tlsclient::write(char const* data, std::size_t length)
{
    if (!length) return 0;
    // One call sends one record at most. With a maximum of 16384, a write of 20000 returns 16384
    // and the caller has to send the other 3616.
    std::size_t const n = std::min<std::size_t>(length, _sizes.cbMaximumMessage);
    std::vector<char> record(_sizes.cbHeader + n + _sizes.cbTrailer, 0);
    std::memcpy(record.data() + _sizes.cbHeader, data, n);
    SecBuffer parts[4] = {
        {_sizes.cbHeader, SECBUFFER_STREAM_HEADER, record.data()},
        {static_cast<ULONG>(n), SECBUFFER_DATA, record.data() + _sizes.cbHeader},
        {_sizes.cbTrailer, SECBUFFER_STREAM_TRAILER, record.data() + _sizes.cbHeader + n},
        {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc message{SECBUFFER_VERSION, 4, parts};
    SECURITY_STATUS const status =
        serialized([&] { return EncryptMessage(&_context, 0, &message, 0); });
    if (status != SEC_E_OK) throw error(status);
    // Uses the lengths that EncryptMessage has set, since the trailer can turn out shorter than
    // the space reserved for it.
    send_all(record.data(), std::size_t{parts[0].cbBuffer} + parts[1].cbBuffer + parts[2].cbBuffer);
    return n;
}

void winsock::tlsclient::shutdown() noexcept
{
    // Makes a second call harmless: a failed handshake shuts down here, and the destructor of the
    // derived class does so again.
    if (!_inuse) return;
    _leftover.clear();
    _position = 0;
    _extra = 0;
    if (connected()) {
        try {
            DWORD type = SCHANNEL_SHUTDOWN;
            SecBuffer token{sizeof type, SECBUFFER_TOKEN, &type};
            SecBufferDesc control{SECBUFFER_VERSION, 1, &token};
            serialized([&] { return ApplyControlToken(_inuse, &control); });
            // After the control token, negotiate() produces the closing alert and sends it. A
            // failure is swallowed, as the context is to be deleted in any case.
            while (negotiate(nullptr) == SEC_I_CONTINUE_NEEDED) {
            }
        } catch (...) {
        }
    }
    CtxtHandle* const context = _inuse;
    // Cleared only now, because negotiate() would otherwise have begun a new context, and cleared
    // at all so that the destructor does not delete this one again.
    _inuse = nullptr;
    serialized([&] { return DeleteSecurityContext(context); });
}

bool winsock::tlsclient::verify(std::string const& host, DWORD checks)
{
    std::wstring name = to_wide(winsock::idn(host));

    PCCERT_CONTEXT remote = nullptr;
    SECURITY_STATUS const status = serialized([&] {
        return QueryContextAttributesA(&_context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &remote);
    });
    if (status != SEC_E_OK) throw error(status);
    win32::certificate certificate(remote);

    CERT_CHAIN_PARA parameters{};
    parameters.cbSize = sizeof parameters;
    PCCERT_CHAIN_CONTEXT built = nullptr;
    // The store attached to the server's certificate holds the intermediates it sent, which the
    // chain may need.
    if (!CertGetCertificateChain(nullptr, certificate.get(), nullptr, certificate.get()->hCertStore,
                                 &parameters, 0, nullptr, &built))
        throw win32::error();
    win32::certificate_chain chain(built);
    certificate.reset();

    // Wine's SSL policy passes a chain that its own engine could not complete (a private CA
    // in no store, an intermediate the server left out: "partial chain") where Windows
    // reports CERT_E_CHAINING or CERT_E_UNTRUSTEDROOT, so the engine's verdict is read here
    // too. A broken signature is refused whatever the checks, as Windows does.
    DWORD refused = CERT_TRUST_IS_NOT_SIGNATURE_VALID;
    // With `checks` 0 a partial chain, an untrusted root and a bad signature are all refused; with
    // ignore_unknown_ca only the bad signature is.
    if (!(checks & ignore_unknown_ca))
        refused |= CERT_TRUST_IS_PARTIAL_CHAIN | CERT_TRUST_IS_UNTRUSTED_ROOT;
    if (chain.get()->TrustStatus.dwErrorStatus & refused) return false;

    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.fdwChecks = checks;
    ssl.pwszServerName = name.data();
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS result{};
    result.cbSize = sizeof result;
    // The return value says only whether the policy could be evaluated; the verdict on the
    // certificate, including its match with `name`, is in result.dwError.
    if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policy, &result))
        throw win32::error();
    return result.dwError == 0;
}
