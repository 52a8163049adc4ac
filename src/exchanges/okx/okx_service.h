#pragma once

#include "services/platform/unavailable_trade_platform_service.h"

namespace kw {

// The OKX exchange adapter. Until the adapter is built it answers every
// member of the exchange interface with "not available".
class OkxService : public UnavailableTradePlatformService {
 public:
  OkxService() : UnavailableTradePlatformService(QStringLiteral("OKX"), QStringLiteral("_okx")) {}
  static OkxService& to() { return find<OkxService>(); }
};

}  // namespace kw
