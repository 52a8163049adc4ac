#include "exchanges/bybit/by_bit_service.h"

#include "exchanges/bybit/bybit_futures_adapter.h"
#include "services/platform/trade_platform_router.h"
#include "services/platform/unavailable_order_adapter.h"
#include "services/transport/web_socket_service.h"

namespace kw {

TradePlatformRegistration ByBitService::platformRegistration() {
  TradePlatformRegistration registration = TradePlatformRegistration::serviceOf<ByBitService>(QStringLiteral("ByBit"));
  // The contract adapter's trade sockets are the socket service's.
  registration.futuresAdapter = []() -> std::shared_ptr<OrderPlatformAdapter> {
    WebSocketService* ws = ServiceRegistry::instance().tryFind<WebSocketService>();
    return ws ? std::make_shared<BybitFuturesAdapter>(*ws) : nullptr;
  };
  // Spot orders are not placed yet.
  registration.spotAdapter = []() -> std::shared_ptr<OrderPlatformAdapter> {
    return std::make_shared<UnavailableOrderAdapter>(QStringLiteral("ByBit"), OrderMarketType::spot);
  };
  return registration;
}

}  // namespace kw
