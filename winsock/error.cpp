#include "winsock/winsock.h"

winsock::error::error(int code) : error("winsock error #" + std::to_string(code), code) {}

// 10060 is WSAETIMEDOUT, the code behind every expired time-out.
winsock::timedout::timedout() : error("Timed out", 10060) {}
