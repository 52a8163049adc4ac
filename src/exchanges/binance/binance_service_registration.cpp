#include "exchanges/binance/binance_service.h"

#include "exchanges/binance/futures/binance_futures_adapter.h"
#include "exchanges/binance/futures/binance_futures_entry_tpsl_hold.h"
#include "exchanges/binance/futures/binance_futures_quantity_rule.h"
#include "exchanges/binance/market/binance_market_frames.h"
#include "exchanges/binance/modify/binance_modify_paths.h"
#include "exchanges/binance/spot/binance_spot_order_adapter.h"
#include "services/transport/web_socket_service.h"

namespace kw {

TradePlatformRegistration BinanceService::platformRegistration() {
  TradePlatformRegistration registration = TradePlatformRegistration::serviceOf<BinanceService>(QStringLiteral("Binance"));
  registration.spotAdapter = []() -> std::shared_ptr<OrderPlatformAdapter> { return BinanceSpotOrderAdapter::create(); };
  // The futures adapter places its orders over the socket service.
  registration.futuresAdapter = []() -> std::shared_ptr<OrderPlatformAdapter> {
    WebSocketService* ws = ServiceRegistry::instance().tryFind<WebSocketService>();
    return ws ? std::make_shared<BinanceFuturesAdapter>(*ws) : nullptr;
  };
  registration.symbolRules = [] { return BinanceService::fetchInstrumentLists(); };
  registration.futuresQuantityRule = &binanceFuturesQuantityRule;
  registration.marketFrameReader = &market_frames::makeBinanceMarketFrameReader;
  // Its user stream and the order's answer bring a placed order: no list read at once.
  registration.refreshAfterFuturesSubmit = false;
  // Its futures leverage is set by a request before an order trades with it.
  registration.setsFuturesLeverage = true;
  registration.orderModifyPaths = [](OrderModifyPort& port) -> std::unique_ptr<OrderModifyPaths> {
    return std::make_unique<BinanceModifyPaths>(port);
  };
  // Its futures order takes no TP/SL: an entry's legs wait for its fill.
  registration.entryTpSlHold = [](OrderModifyPort& modify, UserStreamOrderPort& streams) -> std::unique_ptr<EntryTpSlHold> {
    return std::make_unique<BinanceFuturesEntryTpSlHold>(modify, streams);
  };
  return registration;
}

}  // namespace kw
