#include "trading/trade_lines/order_service_trade_line_mutation_gateway.h"

#include "common/i18n/translation.h"
#include "foundation/service_registry.h"
#include "common/models/order_rows.h"
#include "services/order/order_service.h"
#include "services/platform/rows/order_trade_line_rows.h"
#include "services/platform/rows/trade_line_rule_support.h"

namespace kw {

namespace {

bool isTrueFlag(const Value& value) {
  return (value.isBool() && value.toBool()) ||
         (value.isString() && value.toString().trimmed().toLower() == QLatin1String("true"));
}

OrderResult serviceMissing() {
  return OrderResult::fail(tr(QStringLiteral("trade_line_modify_unavailable")), QString(),
                           QStringLiteral("trade-line-mutation-unavailable"));
}

QCoro::Task<OrderResult> cancelThroughService(QString accountKey, Value order, bool futures) {
  OrderService* service = ServiceRegistry::instance().tryFind<OrderService>();
  if (!service) co_return serviceMissing();
  QCoro::Task<OrderResult> cancel = futures ? service->cancelFuturesOrderByAccountKey(std::move(accountKey), std::move(order))
                                            : service->cancelSpotOrderByAccountKey(std::move(accountKey), std::move(order));
  co_return co_await std::move(cancel);
}

QCoro::Task<OrderResult> modifyLimitThroughService(QString accountKey, bool futures, Value order, double price) {
  OrderService* service = ServiceRegistry::instance().tryFind<OrderService>();
  if (!service) co_return serviceMissing();
  QCoro::Task<OrderResult> move =
      service->modifyLimitOrderPriceByAccountKeyImpl(std::move(accountKey), futures, std::move(order), price);
  co_return co_await std::move(move);
}

QCoro::Task<OrderResult> modifyTpSlThroughService(QString accountKey, bool futures, bool isPosition, bool isTakeProfit,
                                                  Value row, double price) {
  OrderService* service = ServiceRegistry::instance().tryFind<OrderService>();
  if (!service) co_return serviceMissing();
  QCoro::Task<OrderResult> move = service->modifyTpSlPriceByAccountKeyImpl(std::move(accountKey), futures, isPosition,
                                                                          isTakeProfit, std::move(row), price);
  co_return co_await std::move(move);
}

// An absent leg stays as the row holds it.
QCoro::Task<OrderResult> updateBinanceSpotTpSlThroughService(QString accountKey, Value order, QString symbol,
                                                             std::optional<double> stopLoss,
                                                             std::optional<double> takeProfit) {
  OrderService* service = ServiceRegistry::instance().tryFind<OrderService>();
  if (!service) co_return serviceMissing();
  const double sl = stopLoss ? *stopLoss : OrderTradeLineRows::resolveInlineStopLossPrice(order);
  const double tp = takeProfit ? *takeProfit : OrderTradeLineRows::resolveInlineTakeProfitPrice(order);
  QCoro::Task<OrderResult> update =
      service->updateBinanceSpotOpenOrderTpSlByAccountKey(std::move(accountKey), std::move(order), std::move(symbol), sl, tp);
  co_return co_await std::move(update);
}

// An absent leg stays as the row holds it; 0 clears it.
QCoro::Task<OrderResult> updateOkxSpotTpSlThroughService(QString accountKey, Value order, QString symbol,
                                                         std::optional<double> stopLoss,
                                                         std::optional<double> takeProfit) {
  OrderService* service = ServiceRegistry::instance().tryFind<OrderService>();
  if (!service) co_return serviceMissing();
  QCoro::Task<OrderResult> update = service->updateOkxSpotOpenOrderTpSlByAccountKey(
      std::move(accountKey), std::move(order), stopLoss, std::move(symbol), takeProfit);
  co_return co_await std::move(update);
}

}  // namespace

OrderServiceTradeLineMutationGateway::Routes OrderServiceTradeLineMutationGateway::orderServiceRoutes() {
  Routes routes;
  routes.cancelFuturesOrder = [](QString accountKey, Value order) {
    return cancelThroughService(std::move(accountKey), std::move(order), true);
  };
  routes.cancelSpotOrder = [](QString accountKey, Value order) {
    return cancelThroughService(std::move(accountKey), std::move(order), false);
  };
  routes.modifyLimitOrderPrice = modifyLimitThroughService;
  routes.modifyTpSlPrice = modifyTpSlThroughService;
  routes.updateBinanceSpotOpenOrderTpSl = updateBinanceSpotTpSlThroughService;
  routes.updateOkxSpotOpenOrderTpSl = updateOkxSpotTpSlThroughService;
  return routes;
}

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
