// Closing a futures position with a reduce-only market order on the
// ordinary road, and the mark that keeps a just-closed position from
// coming back with a stale snapshot.
#include "common/utils/general_utils.h"
#include "foundation/diagnostics.h"
#include "foundation/scheduler.h"
#include "common/models/order_rows.h"
#include "services/order/order_service.h"

#include <cmath>

namespace kw {

OrderRequest OrderService::buildFuturesPositionCloseRequest(const QString& platform, const FuturesPositionClose& close) {
  Value extra = close.extra.isMap() ? close.extra.shallowCopy() : Value::map();
  extra.insert(QStringLiteral("closeAll"), close.closeAll);
  if (!close.positionSide.trimmed().isEmpty()) extra.insert(QStringLiteral("positionSide"), close.positionSide);
  const QString upper = platform.toUpper();
  if (close.quantityInContract && upper == QLatin1String("OKX")) extra.insert(QStringLiteral("okxQuantityInContract"), true);
  if (close.quantityInContract && upper == QLatin1String("HTX")) extra.insert(QStringLiteral("htxQuantityInContract"), true);
  if (upper == QLatin1String("BITGET")) extra.insert(QStringLiteral("bitgetUseClosePositionsApi"), close.closeAll);
  OrderRequest request{.platform = platform,
                       .symbol = close.symbol,
                       .marketType = OrderMarketType::futures,
                       .side = close.side.toUpper() == QLatin1String("BUY") ? OrderSide::sell : OrderSide::buy,
                       .type = OrderTypeKind::market,
                       .quantity = close.quantity,
                       .quantityUnit = OrderQuantityUnit::base};
  request.reduceOnly = true;
  request.clientOrderId = close.clientOrderId;
  request.mode = close.mode;
  request.extra = extra;
  return request;
}

QCoro::Task<OrderResult> OrderService::closeFuturesPositionByAccountKey(QString accountKey, FuturesPositionClose close) {
  const std::optional<Value> account = findAccount(accountKey);
  const QString platform = account ? OrderRows::text(account->value(QStringLiteral("platform"))).trimmed() : QString();
  OrderRequest request = buildFuturesPositionCloseRequest(platform, close);
  const OrderResult result = co_await submitOrderByAccountKey(accountKey, std::move(request));
  if (result.success && close.closeAll) markRecentFuturesPositionClose(accountKey, close.positionSide, close.side, close.symbol);
  co_return result;
}

}  // namespace kw
