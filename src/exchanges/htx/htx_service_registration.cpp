#include "exchanges/htx/htx_service.h"

#include "exchanges/htx/futures/htx_futures_adapter.h"
#include "exchanges/htx/futures/htx_futures_quantity_rule.h"
#include "exchanges/htx/modify/htx_modify_paths.h"
#include "exchanges/htx/market/htx_instrument_lists.h"
#include "exchanges/htx/market/htx_market_frames.h"
#include "exchanges/htx/spot/htx_spot_adapter.h"

namespace kw {

TradePlatformRegistration HtxService::platformRegistration() {
  TradePlatformRegistration registration = TradePlatformRegistration::serviceOf<HtxService>(kPlatformName);
  // Swap orders: the adapter finds the registered HtxService at each call;
  // an order service started without one keeps its stand-in.
  registration.futuresAdapter = []() -> std::shared_ptr<OrderPlatformAdapter> {
    if (!ServiceRegistry::instance().tryFind<HtxService>()) return nullptr;
    return std::make_shared<HtxFuturesAdapter>();
  };
  // Spot orders over the spot trade socket.
  registration.spotAdapter = &htx::makeHtxSpotAdapter;
  // The symbol rules HTX publishes: its spot symbols and USDT swap contracts.
  registration.symbolRules = &htx::fetchSymbolRules;
  registration.marketFrameReader = &market_frames::makeHtxMarketFrameReader;
  registration.futuresQuantityRule = &htxFuturesQuantityRule;
  // Its user stream and the order's answer bring a placed order: no list read at once.
  registration.refreshAfterSpotSubmit = false;
  registration.refreshAfterFuturesSubmit = false;
  // HTX's TP/SL changes: cancel and place again, as HTX amends nothing.
  registration.orderModifyPaths = [](OrderModifyPort& port) -> std::unique_ptr<OrderModifyPaths> {
    return std::make_unique<HtxModifyPaths>(port);
  };
  return registration;
}

}  // namespace kw
