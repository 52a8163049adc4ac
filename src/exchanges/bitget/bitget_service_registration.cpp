#include "exchanges/bitget/bitget_service.h"

#include "exchanges/bitget/futures/bitget_futures_adapter.h"
#include "exchanges/bitget/futures/bitget_futures_quantity_rule.h"
#include "exchanges/bitget/market/bitget_instrument_lists.h"
#include "exchanges/bitget/market/bitget_market_frames.h"
#include "exchanges/bitget/modify/bitget_modify_paths.h"
#include "exchanges/bitget/spot/bitget_spot_adapter.h"
#include "services/transport/web_socket_service.h"

namespace kw {

TradePlatformRegistration BitGetService::platformRegistration() {
  TradePlatformRegistration registration = TradePlatformRegistration::serviceOf<BitGetService>(kPlatformName);
  // The futures adapter sits on the order adapters' socket base, which it
  // does not use: every order goes over REST.
  registration.futuresAdapter = []() -> std::shared_ptr<OrderPlatformAdapter> {
    WebSocketService* ws = ServiceRegistry::instance().tryFind<WebSocketService>();
    return ws ? std::make_shared<BitgetFuturesAdapter>(*ws) : nullptr;
  };
  registration.spotAdapter = [] { return bitget::makeBitgetSpotAdapter(); };
  registration.symbolRules = [] { return bitget::fetchSymbolRules(); };
  registration.futuresQuantityRule = &bitgetFuturesQuantityRule;
  registration.marketFrameReader = &market_frames::makeBitgetMarketFrameReader;
  // Its user stream and the order's answer bring a placed order: no list read at once.
  registration.refreshAfterSpotSubmit = false;
  registration.refreshAfterFuturesSubmit = false;
  registration.orderModifyPaths = [](OrderModifyPort& port) { return std::make_unique<BitgetModifyPaths>(port); };
  return registration;
}

}  // namespace kw
