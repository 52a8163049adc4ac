// Bybit's entries of the order service's moves: each hands the checked move
// to the Bybit path that makes it.
#include "exchanges/bybit/modify/bybit_modify_paths.h"

#include "foundation/diagnostics.h"
#include "foundation/json_writer.h"
#include "common/models/order_rows.h"

namespace kw {

// Every Bybit spot move is Bybit's amend or its group placed again; Bybit
// futures orders are cancelled and placed again.
QCoro::Task<TradeLineFastPathResult> BybitModifyPaths::moveLimit(TradeLineLimitModifyContext context) {
  if (context.platformUpper != QLatin1String("BYBIT") || context.isFutures) {
    co_return TradeLineFastPathResult::notHandled();
  }
  QCoro::Task<OrderResult> modifying =
      modifyBybitSpotOpenOrderPriceByAccountKey(context.account, context.accountKey, context.order, context.symbol,
                                                context.newPrice);
  OrderResult result = co_await std::move(modifying);
  debugPrint(QStringLiteral("[TradeLine][modify][bybit-spot-group-modify] resp=") +
             (result.raw ? json::writeText(*result.raw) : result.message.value_or(QString())));
  co_return TradeLineFastPathResult::done(std::move(result));
}

QCoro::Task<std::optional<OrderResult>> BybitModifyPaths::changeFuturesOrderTpSl(TpSlMove move) {
  QCoro::Task<OrderResult> changing =
      modifyBybitOpenOrderTpSlByAccountKey(move.account, move.accountKey, move.isTakeProfit, move.row, move.symbol,
                                           move.newPrice);
  OrderResult result = co_await std::move(changing);
  co_return std::optional<OrderResult>(std::move(result));
}

// The position's own take profit or stop loss, by its trading stop; the
// moved leg alone is sent and, once Bybit took it, shown.
QCoro::Task<std::optional<OrderResult>> BybitModifyPaths::changeFuturesPositionTpSl(TpSlMove move) {
  const std::optional<double> takeProfit = move.isTakeProfit ? std::optional<double>(move.newPrice) : std::nullopt;
  const std::optional<double> stopLoss = move.isTakeProfit ? std::nullopt : std::optional<double>(move.newPrice);
  const Value productType = move.row.value(QStringLiteral("productType"));
  const QString category =
      OrderRows::text(productType.isNull() ? move.row.value(QStringLiteral("mode")) : productType).trimmed();
  const QString positionSide = OrderRows::text(move.row.value(QStringLiteral("positionSide")));
  const LifetimeGuard guard = port_.lifetimeGuard();
  QCoro::Task<OrderResult> update = port_.updateFuturesPositionTpSlByAccountKey(
      move.accountKey, move.row, positionSide, stopLoss, move.symbol, takeProfit, category);
  OrderResult result = co_await std::move(update);
  if (!guard) co_return std::optional<OrderResult>(std::move(result));
  if (result.success) {
    port_.rememberPendingPositionTpSlCue(move.accountKey, move.isTakeProfit, move.row, move.newPrice);
    port_.optimisticallyUpdateFuturesPositionTpSl(move.accountKey, move.row, stopLoss, takeProfit);
  }
  co_return std::optional<OrderResult>(std::move(result));
}

QCoro::Task<std::optional<OrderResult>> BybitModifyPaths::changeSpotOrderTpSl(TpSlMove move) {
  QCoro::Task<OrderResult> changing = modifyBybitSpotOpenOrderTpSlByAccountKey(
      move.account, move.accountKey, move.isTakeProfit, move.row, move.symbol, move.newPrice);
  OrderResult result = co_await std::move(changing);
  co_return std::optional<OrderResult>(std::move(result));
}

QCoro::Task<std::optional<OrderResult>> BybitModifyPaths::setSpotOrderTpSl(QString accountKey, Value row,
                                                                           QString symbol, double stopLoss,
                                                                           double takeProfit) {
  QCoro::Task<OrderResult> update =
      updateBybitSpotOpenOrderTpSlByAccountKey(accountKey, row, symbol, stopLoss, takeProfit);
  OrderResult result = co_await std::move(update);
  co_return std::optional<OrderResult>(std::move(result));
}

}  // namespace kw
