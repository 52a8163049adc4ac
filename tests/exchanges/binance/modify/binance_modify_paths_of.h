#pragma once

#include "exchanges/binance/binance_service.h"
#include "exchanges/binance/modify/binance_modify_paths.h"
#include "services/order/order_service.h"
#include "services/platform/scoped_registrations.h"

namespace kw::test {

// Binance's modify paths installed as start-up installs them.
inline void installBinanceModifyPaths(ScopedRegistrations& registrations) {
  registrations.installModifyPathsOf({BinanceService::platformRegistration()});
}

// The service's own Binance paths, made on first use.
inline BinanceModifyPaths& binancePathsOf(OrderService& service) {
  return static_cast<BinanceModifyPaths&>(*service.modifyPathsOf(QStringLiteral("Binance")));
}

}  // namespace kw::test
