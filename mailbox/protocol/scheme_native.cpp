#include "mailbox/protocol/scheme.h"

scheme::connectors scheme::transport{};
