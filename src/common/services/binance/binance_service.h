#pragma once

#include "common/services/accounts/unavailable_trade_platform_service.h"

namespace kw {

// The Binance exchange adapter. Until the adapter is built it answers every
// member of the exchange interface with "not available".
class BinanceService : public UnavailableTradePlatformService {
 public:
  BinanceService() : UnavailableTradePlatformService(QStringLiteral("Binance"), QStringLiteral("")) {}
  static BinanceService& to() { return find<BinanceService>(); }
};

}  // namespace kw
