// The machine's network as the program follows it: the local addresses it has now, and the
// system's notifications of changes to addresses and interfaces, which the watch hands to
// the main window as a command message.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "resources/commands.h"

struct netstate {
    // The usable unicast addresses of the interfaces that are up, loopback included, as
    // numeric texts in the form of winsock::numeric.
    std::vector<std::string> addresses;
    // Some address reaches beyond this machine: neither loopback nor link-local.
    bool connected = false;
};

// Reads the adapters' addresses; empty when the system will not say.
netstate readnetwork();

class networkwatch {
public:
    // The command message posted to `target` on each notification.
    static constexpr int network_command = CMD_NETWORK;

    // Asks the system for notifications of changed interfaces and unicast addresses, which
    // arrive on a thread of the system's: they only post to `target`. A request that fails
    // leaves the program without that notification.
    explicit networkwatch(HWND target);
    networkwatch(const networkwatch&) = delete;
    networkwatch& operator=(const networkwatch&) = delete;
    // Returns once no notification of this watch runs any more.
    ~networkwatch();

private:
    HANDLE _interfaces = nullptr;
    HANDLE _addresses = nullptr;
};
