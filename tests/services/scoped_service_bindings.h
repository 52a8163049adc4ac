#pragma once

#include "services/market_data/web_socket_stream_service.h"
#include "services/settings/config_service_neighbours.h"
#include "services/switching/service_bindings.h"
#include "trading/presentation/home_presentation_bindings.h"

namespace kw::test {

// The bindings start-up installs among the services, for the lifetime of
// the object: services a test builds by hand reach one another as in the
// terminal. Forgotten again at the end, so no later test leans on them.
class ScopedServiceBindings {
 public:
  ScopedServiceBindings() {
    installServiceBindings();
    installHomePresentationBindings();
  }
  ~ScopedServiceBindings() {
    ConfigServiceNeighbourBridge::reset();
    WebSocketStreamService::installPositionPriceSink({});
    WebSocketStreamService::installChartWindowDirectory({});
  }
  ScopedServiceBindings(const ScopedServiceBindings&) = delete;
  ScopedServiceBindings& operator=(const ScopedServiceBindings&) = delete;
};

}  // namespace kw::test
