// HtxService: the swap order and position histories are not read from HTX
// yet. Both fail, so the order lists keep what they hold.
#include "exchanges/htx/htx_service.h"
#include "foundation/errors.h"

namespace kw {

QCoro::Task<ValueList> HtxService::fetchFuturesOrderHistory(SecretText, SecretText, SecretText, CallContext) {
  throw Error(QStringLiteral("The HTX swap order history is not available yet"));
  co_return {};
}

QCoro::Task<ValueList> HtxService::fetchFuturesPositionHistory(SecretText, SecretText, SecretText, CallContext) {
  throw Error(QStringLiteral("The HTX swap position history is not available yet"));
  co_return {};
}

}  // namespace kw
