#pragma once

#include "services/platform/unavailable_trade_platform_service.h"

namespace kw {

// The HTX exchange adapter. Until the adapter is built it answers every
// member of the exchange interface with "not available".
class HtxService : public UnavailableTradePlatformService {
 public:
  HtxService() : UnavailableTradePlatformService(QStringLiteral("HTX"), QStringLiteral("_htx")) {}
  static HtxService& to() { return find<HtxService>(); }
};

}  // namespace kw
