#pragma once

#include "services/platform/unavailable_trade_platform_service.h"

namespace kw {

// The ByBit exchange adapter. Until the adapter is built it answers every
// member of the exchange interface with "not available".
class ByBitService : public UnavailableTradePlatformService {
 public:
  ByBitService() : UnavailableTradePlatformService(QStringLiteral("ByBit"), QStringLiteral("_bybit")) {}
  static ByBitService& to() { return find<ByBitService>(); }
};

}  // namespace kw
