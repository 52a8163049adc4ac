#include "exchanges/bybit/market/bybit_public_get.h"

#include "common/utils/trade_platform.h"
#include "exchanges/shared/public_get.h"

namespace kw::bybit {

QCoro::Task<std::optional<HttpServiceResponse<Value>>> publicAnswer(QString path, ValueMap query, QString failureLine,
                                                                    CallContext context) {
  const QString base = TradePlatform::getPlatformValue(QStringLiteral("spot_http"), QStringLiteral("ByBit"));
  return exchange_shared::publicGet(base + path, std::move(query), std::move(failureLine), std::move(context));
}

}  // namespace kw::bybit
