#include "exchanges/okx/okx_service.h"

#include "exchanges/okx/futures/okx_futures_adapter.h"
#include "exchanges/okx/futures/okx_futures_quantity_rule.h"
#include "exchanges/okx/market/okx_instrument_lists.h"
#include "exchanges/okx/market/okx_market_frames.h"
#include "exchanges/okx/modify/okx_modify_paths.h"
#include "exchanges/okx/spot/okx_spot_adapter.h"
#include "services/transport/web_socket_service.h"

namespace kw {

TradePlatformRegistration OkxService::platformRegistration() {
  TradePlatformRegistration registration = TradePlatformRegistration::serviceOf<OkxService>(QStringLiteral("OKX"));
  // The swap adapter's trade sockets are the socket service's.
  registration.futuresAdapter = []() -> std::shared_ptr<OrderPlatformAdapter> {
    WebSocketService* ws = ServiceRegistry::instance().tryFind<WebSocketService>();
    return ws ? std::make_shared<OkxFuturesAdapter>(*ws) : nullptr;
  };
  // The spot adapter, likewise on the socket service.
  registration.spotAdapter = &okx::makeOkxSpotAdapter;
  // The symbol catalog's rules where the maker's service gives none: OKX's
  // own instrument lists.
  registration.symbolRules = &okx::fetchSymbolRules;
  registration.marketFrameReader = &market_frames::makeOkxMarketFrameReader;
  registration.futuresQuantityRule = &okxFuturesQuantityRule;
  // OKX's own amends of orders and TP/SL legs.
  registration.orderModifyPaths = [](OrderModifyPort& port) -> std::unique_ptr<OrderModifyPaths> {
    return std::make_unique<OkxModifyPaths>(port);
  };
  return registration;
}

}  // namespace kw
