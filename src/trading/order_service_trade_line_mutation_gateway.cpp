#include "trading/order_service_trade_line_mutation_gateway.h"

#include "common/i18n/translation.h"
#include "services/order/order_rows.h"
#include "services/order/trade_line_rule_support.h"

namespace kw {

namespace {

bool isTrueFlag(const Value& value) {
  return (value.isBool() && value.toBool()) ||
         (value.isString() && value.toString().trimmed().toLower() == QLatin1String("true"));
}

}  // namespace

OrderResult OrderServiceTradeLineMutationGateway::unavailable(const TradeLineEntity& line) {
  return OrderResult::fail(tr(QStringLiteral("trade_line_modify_unavailable")),
                           OrderRows::text(line.row.value(QStringLiteral("platform"))).trimmed(),
                           QStringLiteral("trade-line-mutation-unavailable"));
}

// Each route gets its own copy, so the order service may change it freely.
// Arguments are named locals: temporaries inside a co_await's arguments are
// not safe with this compiler.
QCoro::Task<OrderResult> OrderServiceTradeLineMutationGateway::cancelOpenOrder(QString accountKey, bool futures,
                                                                               TradeLineEntity line) {
  Value order = line.toMutableMap();
  // A Bybit spot TP/SL leg is cancelled alone, not with its whole group.
  if (!futures && line.platform() == QLatin1String("BYBIT") && isTrueFlag(order.value(QStringLiteral("isTpSl")))) {
    order.insert(QStringLiteral("disableGroupedCancel"), true);
  }
  const Cancel& route = futures ? routes_.cancelFuturesOrder : routes_.cancelSpotOrder;
  if (!route) co_return unavailable(line);
  QCoro::Task<OrderResult> task = route(accountKey, order);
  co_return co_await std::move(task);
}

QCoro::Task<OrderResult> OrderServiceTradeLineMutationGateway::modifyLimitOrderPrice(QString accountKey, bool futures,
                                                                                     TradeLineEntity line,
                                                                                     double newPrice) {
  if (!routes_.modifyLimitOrderPrice) co_return unavailable(line);
  const Value order = line.toMutableMap();
  QCoro::Task<OrderResult> task = routes_.modifyLimitOrderPrice(accountKey, futures, order, newPrice);
  co_return co_await std::move(task);
}

QCoro::Task<OrderResult> OrderServiceTradeLineMutationGateway::modifyTpSlPrice(bool futures, bool isTakeProfit,
                                                                               TradeLineResolvedTarget target,
                                                                               double newPrice) {
  if (!routes_.modifyTpSlPrice) co_return unavailable(target.entity());
  const QString accountKey = target.entity().accountKey();
  const bool isPosition = target.kind() == TradeLineResolvedTargetKind::position;
  const Value row = target.entity().toMutableMap();
  QCoro::Task<OrderResult> task = routes_.modifyTpSlPrice(accountKey, futures, isPosition, isTakeProfit, row, newPrice);
  co_return co_await std::move(task);
}

QCoro::Task<OrderResult> OrderServiceTradeLineMutationGateway::clearBinanceSpotOpenOrderTpSl(QString accountKey,
                                                                                             bool isTakeProfit,
                                                                                             TradeLineEntity line,
                                                                                             QString symbol) {
  if (!routes_.updateBinanceSpotOpenOrderTpSl) co_return unavailable(line);
  // The order list is rebuilt with the remaining leg; 0 means no such leg.
  const std::optional<double> stopLoss = isTakeProfit ? TradeLineRuleSupport::resolveStopLossPrice(line.row) : 0.0;
  const std::optional<double> takeProfit = isTakeProfit ? 0.0 : TradeLineRuleSupport::resolveTakeProfitPrice(line.row);
  const Value order = line.toMutableMap();
  QCoro::Task<OrderResult> task = routes_.updateBinanceSpotOpenOrderTpSl(accountKey, order, symbol, stopLoss, takeProfit);
  co_return co_await std::move(task);
}

QCoro::Task<OrderResult> OrderServiceTradeLineMutationGateway::clearOkxSpotOpenOrderTpSl(QString accountKey,
                                                                                         bool isTakeProfit,
                                                                                         TradeLineEntity line,
                                                                                         QString symbol) {
  if (!routes_.updateOkxSpotOpenOrderTpSl) co_return unavailable(line);
  // Only the cleared leg is named; the other stays as it is.
  const std::optional<double> stopLoss = isTakeProfit ? std::nullopt : std::optional<double>(0.0);
  const std::optional<double> takeProfit = isTakeProfit ? std::optional<double>(0.0) : std::nullopt;
  const Value order = line.toMutableMap();
  QCoro::Task<OrderResult> task = routes_.updateOkxSpotOpenOrderTpSl(accountKey, order, symbol, stopLoss, takeProfit);
  co_return co_await std::move(task);
}

}  // namespace kw
