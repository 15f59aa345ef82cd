#include "app/networkwatch.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <iphlpapi.h>
#include <netioapi.h>

#include "winsock/winsock.h"

namespace {
bool reaches_out(const sockaddr* address)
{
    if (address->sa_family == AF_INET) {
        auto const* v4 = reinterpret_cast<const sockaddr_in*>(address);
        auto const* bytes = reinterpret_cast<const unsigned char*>(&v4->sin_addr);
        return bytes[0] != 127 && !(bytes[0] == 169 && bytes[1] == 254);
    }
    if (address->sa_family == AF_INET6) {
        auto const* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        return !IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr) && !IN6_IS_ADDR_LINKLOCAL(&v6->sin6_addr);
    }
    return false;
}

// The window handle travels as the context: nothing of the watch is reached from the
// system's thread, so a notification racing the watch's end touches nothing that went.
void post(void* context)
{
    PostMessageW(static_cast<HWND>(context), WM_COMMAND,
                 MAKEWPARAM(0, networkwatch::network_command), 0);
}

void CALLBACK interface_changed(void* context, MIB_IPINTERFACE_ROW*, MIB_NOTIFICATION_TYPE)
{
    post(context);
}

void CALLBACK address_changed(void* context, MIB_UNICASTIPADDRESS_ROW*, MIB_NOTIFICATION_TYPE)
{
    post(context);
}
} // namespace

netstate readnetwork()
{
    netstate state;
    constexpr ULONG flags =
        GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    std::vector<char> buffer(16384);
    ULONG size = static_cast<ULONG>(buffer.size());
    ULONG result;
    // The table may grow between the two calls; a few rounds settle it.
    for (int round = 0; round < 4; ++round) {
        result =
            GetAdaptersAddresses(AF_UNSPEC, flags, nullptr,
                                 reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
        if (result != ERROR_BUFFER_OVERFLOW) break;
        buffer.resize(size);
    }
    if (result != NO_ERROR) return state;
    for (auto const* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data());
         adapter; adapter = adapter->Next) {
        if (adapter->OperStatus != IfOperStatusUp) continue;
        for (auto const* unicast = adapter->FirstUnicastAddress; unicast; unicast = unicast->Next) {
            // A tentative or duplicate address carries no connection yet.
            if (unicast->DadState != IpDadStatePreferred &&
                unicast->DadState != IpDadStateDeprecated)
                continue;
            const SOCKET_ADDRESS& address = unicast->Address;
            std::string text = winsock::numeric(address.lpSockaddr, address.iSockaddrLength);
            if (text.empty()) continue;
            state.addresses.push_back(std::move(text));
            state.connected = state.connected || reaches_out(address.lpSockaddr);
        }
    }
    return state;
}

networkwatch::networkwatch(HWND target)
{
    if (NotifyIpInterfaceChange(AF_UNSPEC, interface_changed, target, FALSE, &_interfaces) !=
        NO_ERROR)
        _interfaces = nullptr;
    if (NotifyUnicastIpAddressChange(AF_UNSPEC, address_changed, target, FALSE, &_addresses) !=
        NO_ERROR)
        _addresses = nullptr;
}

networkwatch::~networkwatch()
{
    // Each cancel waits for a notification that is running.
    if (_addresses) CancelMibChangeNotify2(_addresses);
    if (_interfaces) CancelMibChangeNotify2(_interfaces);
}
