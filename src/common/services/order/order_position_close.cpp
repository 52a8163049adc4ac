// Closing a futures position with a reduce-only market order on the
// ordinary road, and the mark that keeps a just-closed position from
// coming back with a stale snapshot.
#include "common/services/order/order_rows.h"
#include "common/services/order/order_service.h"
#include "common/utils/general_utils.h"
#include "foundation/diagnostics.h"
#include "foundation/scheduler.h"

#include <cmath>

namespace kw {

namespace {

constexpr qint64 kRecentCloseWindowMs = 12000;

QString sideKeyOf(const QString& positionSide, const QString& side) {
  const QString ps = positionSide.trimmed().toUpper();
  if (ps == QLatin1String("LONG") || ps == QLatin1String("BUY")) return QStringLiteral("LONG");
  if (ps == QLatin1String("SHORT") || ps == QLatin1String("SELL")) return QStringLiteral("SHORT");
  const QString s = side.trimmed().toUpper();
  if (s == QLatin1String("BUY")) return QStringLiteral("LONG");
  if (s == QLatin1String("SELL")) return QStringLiteral("SHORT");
  return {};
}

}  // namespace

QString OrderService::resolveRecentFuturesPositionCloseKey(const QString& accountKey, const QString& positionSide,
                                                           const QString& side, const QString& symbol) {
  const QString account = accountKey.trimmed();
  const QString pair = GeneralUtils::normalizeSymbolPair(symbol).toUpper();
  const QString sideKey = sideKeyOf(positionSide, side);
  if (account.isEmpty() || pair.isEmpty() || sideKey.isEmpty()) return {};
  return QStringList{account, pair, sideKey}.join(u'|');
}

void OrderService::expireRecentFuturesPositionCloses() {
  const qint64 now = clock().nowMs();
  for (auto it = recentPositionCloseAtMs_.begin(); it != recentPositionCloseAtMs_.end();) {
    it = now - *it > kRecentCloseWindowMs ? recentPositionCloseAtMs_.erase(it) : std::next(it);
  }
}

void OrderService::markRecentFuturesPositionClose(const QString& accountKey, const QString& positionSide,
                                                  const QString& side, const QString& symbol) {
  const QString key = resolveRecentFuturesPositionCloseKey(accountKey, positionSide, side, symbol);
  if (key.isEmpty()) return;
  expireRecentFuturesPositionCloses();
  recentPositionCloseAtMs_.insert(key, clock().nowMs());
  debugPrint(QStringLiteral("[OrderService][futures-close][mark-recent] accountKey=") + accountKey +
             QStringLiteral(" symbol=") + symbol + QStringLiteral(" sideKey=") + sideKeyOf(positionSide, side));
}

bool OrderService::isRecentlyClosedFuturesPosition(const QString& accountKey, const Value& row) {
  if (!(std::abs(OrderRows::toDouble(row.value(QStringLiteral("qty")))) > 0)) return false;
  expireRecentFuturesPositionCloses();
  const QString key = resolveRecentFuturesPositionCloseKey(accountKey, OrderRows::text(row.value(QStringLiteral("positionSide"))),
                                                           OrderRows::text(row.value(QStringLiteral("side"))),
                                                           OrderRows::text(row.value(QStringLiteral("symbol"))));
  return !key.isEmpty() && recentPositionCloseAtMs_.contains(key);
}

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
