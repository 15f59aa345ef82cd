#include "winsock/https.h"

#include "text/win32.h"
#include "winsock/winsock.h"

#include <windows.h>

#include <winhttp.h>

#include <memory>

namespace {
struct closer {
    void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using internet = std::unique_ptr<void, closer>;

internet check(HINTERNET handle)
{
    if (!handle) throw https::error(GetLastError());
    return internet(handle);
}

void check(BOOL ok)
{
    if (!ok) throw https::error(GetLastError());
}

internet session()
{
    // The automatic proxy (WPAD and the user's settings) needs Windows 8.1; Windows 7 knows
    // only the configured one.
    if (HINTERNET s = WinHttpOpen(L"nurvo", 4 /* WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY */,
                                  WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0)) {
        return internet(s);
    }
    return check(WinHttpOpen(L"nurvo", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                             WINHTTP_NO_PROXY_BYPASS, 0));
}
} // namespace

namespace {
winsock::error::cause cause_of(unsigned long code)
{
    using c = winsock::error::cause;
    switch (code) {
    case ERROR_WINHTTP_TIMEOUT:
        return c::no_answer;
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
    case ERROR_WINHTTP_CANNOT_CONNECT:
        return c::unreachable;
    case ERROR_WINHTTP_CONNECTION_ERROR:
        return c::closed;
    case ERROR_WINHTTP_SECURE_FAILURE:
        return c::certificate;
    default:
        return c::other;
    }
}
} // namespace

https::error::error(unsigned long code)
    : winsock::error("WinHTTP error #" + std::to_string(code), static_cast<int>(code),
                     cause_of(code))
{
}

https::answer https::post_form(std::string const& url, std::string const& form, std::size_t limit)
{
    auto const wide = to_wide(url, CP_UTF8);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = ~0u;
    check(WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &parts));
    if (parts.nScheme != INTERNET_SCHEME_HTTPS && parts.nScheme != INTERNET_SCHEME_HTTP) {
        throw error("not an http or https URL");
    }
    std::wstring const host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (path.empty()) path = L"/";

    auto const s = session();
    int const timeout = static_cast<int>(winsock::timeout.load());
    check(WinHttpSetTimeouts(s.get(), timeout, timeout, timeout, timeout));
    auto const connection = check(WinHttpConnect(s.get(), host.c_str(), parts.nPort, 0));
    DWORD const secure = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
    auto const request =
        check(WinHttpOpenRequest(connection.get(), L"POST", path.c_str(), nullptr,
                                 WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, secure));
    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    check(WinHttpSetOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never));
    wchar_t const headers[] = L"Content-Type: application/x-www-form-urlencoded\r\n"
                              L"Accept: application/json\r\n";
    check(WinHttpSendRequest(request.get(), headers, static_cast<DWORD>(-1L),
                             const_cast<char*>(form.data()), static_cast<DWORD>(form.size()),
                             static_cast<DWORD>(form.size()), 0));
    check(WinHttpReceiveResponse(request.get(), nullptr));

    answer got;
    DWORD size = sizeof got.status;
    check(WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                              WINHTTP_HEADER_NAME_BY_INDEX, &got.status, &size,
                              WINHTTP_NO_HEADER_INDEX));
    char buffer[8192];
    for (;;) {
        DWORD read = 0;
        check(WinHttpReadData(request.get(), buffer, sizeof buffer, &read));
        if (read == 0) break;
        if (got.body.size() + read > limit) throw error("response too long");
        got.body.append(buffer, read);
    }
    return got;
}
