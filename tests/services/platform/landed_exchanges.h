#pragma once

#include "exchanges/binance/binance_service.h"
#include "exchanges/bitget/bitget_service.h"
#include "exchanges/bybit/bybit_service.h"
#include "exchanges/htx/htx_service.h"
#include "exchanges/okx/okx_service.h"
#include "services/order/order_service.h"
#include "services/platform/scoped_registrations.h"
#include "services/platform/trade_platform_router.h"
#include "services/platform/unavailable_trade_platform_service.h"
#include "services/platform/user_stream_order_port.h"

namespace kw::test {

// The landed exchanges registered as start-up registers them: the services'
// tests do not link start-up, whose registerExchanges does the same.
inline void installLandedExchanges() {
  TradePlatformRegistration binance = BinanceService::platformRegistration();
  binance.fallbackCandleSource = true;
  TradePlatformRouter::install(std::move(binance));
  TradePlatformRouter::install(ByBitService::platformRegistration());
  TradePlatformRouter::install(OkxService::platformRegistration());
  TradePlatformRouter::install(BitGetService::platformRegistration());
  TradePlatformRouter::install(HtxService::platformRegistration());
  UserStreamOrderPort::install([]() -> UserStreamOrderPort* { return ServiceRegistry::instance().tryFind<OrderService>(); });
}

// The landed exchanges' own modify paths, each under its name, as start-up
// registers them, and nothing else of their registrations: for the tests of
// the order service's moves, whose adapters are their own.
inline void installLandedModifyPaths(ScopedRegistrations& registrations) {
  for (const TradePlatformRegistration& r :
       {BinanceService::platformRegistration(), ByBitService::platformRegistration(),
        OkxService::platformRegistration(), BitGetService::platformRegistration(),
        HtxService::platformRegistration()}) {
    registrations.installModifyPaths(r.platform, r.orderModifyPaths);
  }
}

// OKX with every account member answering "not available", routed in place
// of the OKX service: for tests of the account services that treat an
// exchange as one whose keys cannot be checked, so nothing reaches OKX.
class OkxStandIn : public UnavailableTradePlatformService {
 public:
  OkxStandIn() : UnavailableTradePlatformService(QStringLiteral("OKX"), QStringLiteral("_okx")) {}
};
inline void installOkxStandIn() {
  ServiceRegistry::instance().put(std::make_unique<OkxStandIn>());
  TradePlatformRouter::install(TradePlatformRegistration::serviceOf<OkxStandIn>(QStringLiteral("OKX")));
}

}  // namespace kw::test
