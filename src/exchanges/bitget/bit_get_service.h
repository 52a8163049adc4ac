#pragma once

#include "services/platform/unavailable_trade_platform_service.h"

namespace kw {

// The Bitget exchange adapter. Until the adapter is built it answers every
// member of the exchange interface with "not available".
class BitGetService : public UnavailableTradePlatformService {
 public:
  BitGetService() : UnavailableTradePlatformService(QStringLiteral("Bitget"), QStringLiteral("_bitget")) {}
  static BitGetService& to() { return find<BitGetService>(); }
};

}  // namespace kw
