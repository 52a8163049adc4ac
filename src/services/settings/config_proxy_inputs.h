#pragma once

#include "services/transport/proxy_resolver.h"

namespace kw {

// The proxy inputs of the settings, which start-up installs as the
// transport's default: the user's proxy URL and whether to consult the
// system's proxy, from the ConfigService registered at each call ("" and
// true while none is), and the process environment.
ProxyInputs configProxyInputs();

}  // namespace kw
