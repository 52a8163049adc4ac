#include "exchanges/htx/htx_service.h"

#include "exchanges/htx/htx_spot_adapter.h"

namespace kw {

TradePlatformRegistration HtxService::platformRegistration() {
  TradePlatformRegistration registration = TradePlatformRegistration::serviceOf<HtxService>(kPlatformName);
  // Swap orders: not available yet (the order service's stand-in adapter).
  registration.futuresAdapter = {};
  // Spot orders over the spot trade socket.
  registration.spotAdapter = &htx::makeHtxSpotAdapter;
  return registration;
}

}  // namespace kw
