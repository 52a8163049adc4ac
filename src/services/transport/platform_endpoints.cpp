#include "services/transport/platform_endpoints.h"

#include "common/utils/trade_platform.h"

namespace kw {

QString platformEndpoint(const QString& key, const QString& exchange) {
  return TradePlatform::getPlatformValue(key, exchange);
}

}  // namespace kw
