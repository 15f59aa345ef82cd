// The walk over a resolver's answer: the socket of the first address that accepts.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

// INVALID_SOCKET when none accepts; WSAGetLastError then tells why the last one failed.
SOCKET connect_first(addrinfo const* list);
