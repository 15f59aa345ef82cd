#include "mailbox/protocol/scheme.h"

#include "winsock/mailstream.h"

scheme::connectors scheme::transport{connect_plain, connect_tls};
