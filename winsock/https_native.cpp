#include "winsock/https.h"

// The native build has no network: its tests hand the engine their own token endpoint.
https::answer https::post_form(std::string const&, std::string const&, std::size_t)
{
    throw error("not connected");
}
