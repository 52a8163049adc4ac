#include "exchanges/okx/market/okx_public_get.h"

#include "common/utils/trade_platform.h"
#include "exchanges/shared/public_get.h"
#include "services/transport/call_context.h"

namespace kw::okx {

QCoro::Task<std::optional<HttpServiceResponse<Value>>> publicAnswer(QString path, ValueMap query,
                                                                   QString failureLine) {
  const QString base = TradePlatform::getPlatformValue(QStringLiteral("spot_http"), QStringLiteral("OKX"));
  return exchange_shared::publicGet(base + path, std::move(query), std::move(failureLine),
                                    CallContext().withRawAnswer());
}

}  // namespace kw::okx
