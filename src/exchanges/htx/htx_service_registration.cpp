#include "exchanges/htx/htx_service.h"

#include "exchanges/htx/htx_futures_adapter.h"

namespace kw {

TradePlatformRegistration HtxService::platformRegistration() {
  TradePlatformRegistration registration = TradePlatformRegistration::serviceOf<HtxService>(kPlatformName);
  // Swap orders: the adapter finds the registered HtxService at each call;
  // an order service started without one keeps its stand-in.
  registration.futuresAdapter = []() -> std::shared_ptr<OrderPlatformAdapter> {
    if (!ServiceRegistry::instance().tryFind<HtxService>()) return nullptr;
    return std::make_shared<HtxFuturesAdapter>();
  };
  // Spot orders: none yet; the order service keeps its "not available"
  // stand-in for HTX spot.
  registration.spotAdapter = {};
  return registration;
}

}  // namespace kw
