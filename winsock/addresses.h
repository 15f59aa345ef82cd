// The resolver behind winsock::connect and the walk over its answer.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>

// Tests put in one that answers late; the program never changes it.
using resolver = int(WSAAPI*)(char const* name, char const* service, addrinfo const* hints,
                              addrinfo** result);
inline std::atomic<resolver> resolve{::getaddrinfo};

// The socket of the first address that accepts within `ms` milliseconds per attempt, in
// blocking mode, with the keep-alive of winsock.h; INVALID_SOCKET when none does, WSAGetLastError
// then telling why the last one failed (WSAETIMEDOUT when it did not answer). `wake` signalled ends
// the walk at once with WSAEINTR.
SOCKET connect_first(addrinfo const* list, HANDLE wake, DWORD ms);
