#include "exchanges/bybit/bybit_service.h"
#include "exchanges/bybit/futures/bybit_futures_adapter.h"
#include "exchanges/bybit/futures/bybit_futures_quantity_rule.h"
#include "exchanges/bybit/market/bybit_instrument_lists.h"
#include "exchanges/bybit/market/bybit_market_frames.h"
#include "exchanges/bybit/modify/bybit_modify_paths.h"
#include "exchanges/bybit/spot/bybit_spot_adapter.h"
#include "services/transport/web_socket_service.h"

namespace kw {

TradePlatformRegistration ByBitService::platformRegistration() {
  TradePlatformRegistration registration = TradePlatformRegistration::serviceOf<ByBitService>(QStringLiteral("ByBit"));
  // The contract adapter's trade sockets are the socket service's.
  registration.futuresAdapter = []() -> std::shared_ptr<OrderPlatformAdapter> {
    WebSocketService* ws = ServiceRegistry::instance().tryFind<WebSocketService>();
    return ws ? std::make_shared<BybitFuturesAdapter>(*ws) : nullptr;
  };
  // The spot adapter, on the socket service's trade sockets.
  registration.spotAdapter = &bybit::makeSpotAdapter;
  // The catalog's rules where the maker's service gives none: Bybit's own lists.
  registration.symbolRules = &bybit::readSymbolRules;
  registration.marketFrameReader = &market_frames::makeBybitMarketFrameReader;
  registration.futuresQuantityRule = &bybitFuturesQuantityRule;
  // Its user stream and the order's answer bring a placed order: no list read at once.
  registration.refreshAfterFuturesSubmit = false;
  // Spot amends and group replacements, futures order and position TP/SL.
  registration.orderModifyPaths = [](OrderModifyPort& port) -> std::unique_ptr<OrderModifyPaths> {
    return std::make_unique<BybitModifyPaths>(port);
  };
  return registration;
}

}  // namespace kw
