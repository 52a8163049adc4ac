#include "services/settings/config_proxy_inputs.h"

#include "services/settings/config_service.h"

namespace kw {

// Looked up per call, not captured: start-up runs again after the registry
// was reset (tests do), and the installed inputs outlive the service.
ProxyInputs configProxyInputs() {
  ProxyInputs in = ProxyInputs::environmentOnly();
  in.proxySetting = [] {
    auto* config = tryFind<ConfigService>();
    return config ? config->proxyUrl().current() : QString();
  };
  in.useSystemProxy = [] {
    auto* config = tryFind<ConfigService>();
    return config ? config->useSystemProxy().current() : true;
  };
  return in;
}

}  // namespace kw
