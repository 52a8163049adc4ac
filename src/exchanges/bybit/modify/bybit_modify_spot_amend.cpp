// A Bybit spot open order changed in place by Bybit's amend
// (its price, trigger or inline take profit and stop loss), or, when its
// take profit and stop loss stand as separate orders, its whole group
// placed again. A failed amend is final.
#include "common/i18n/translation.h"
#include "common/models/order_rows.h"
#include "exchanges/bybit/modify/bybit_modify_paths.h"
#include "exchanges/bybit/modify/bybit_modify_rows.h"
#include "exchanges/bybit/modify/bybit_spot_order_amend.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/json_writer.h"
#include "foundation/literal_key.h"
#include "foundation/number_format.h"
#include "foundation/scheduler.h"
#include "services/platform/rows/order_move_guard.h"
#include "services/platform/rows/order_trade_line_rows.h"
#include "services/platform/rows/tpsl_leg_move.h"
#include "services/platform/trade_platform_router.h"
#include "services/platform/trade_platform_service.h"

#include <QStringBuilder>

#include <cmath>

namespace kw {

using namespace bybit_modify;

namespace {

QString optionalNumber(const std::optional<double>& value) {
  return value ? num::formatDouble(*value) : QStringLiteral("null");
}

bool differs(double a, double b) { return std::abs(a - b) > 1e-8; }

Value failedAnswer(const QString& message) {
  return Value::object({{QStringLiteral("success"), false}, {QStringLiteral("message"), message}});
}

// The number an amend answer carries under the key, else the given value.
std::optional<double> effective(const Value& answer, const char* key, const std::optional<double>& given) {
  const Value value = answer.value(literalKey(key));
  if (!value.isNull()) return OrderRows::toDouble(value);
  return given;
}

std::optional<double> quantized(const BybitSpotOrderAmend* amend, const QString& symbol,
                                const std::optional<double>& value) {
  if (!amend || symbol.isEmpty() || !value || !isPositive(*value)) return value;
  return amend->quantizeSpotAmendPrice(symbol, *value);
}

}  // namespace

bool BybitModifyPaths::canAmendBybitSpotInlineMainOrder(const Value& main) {
  const bool named = !trimmedText(main, "orderId").isEmpty() || !resolveBybitSpotGroupedClientOrderId(main).isEmpty();
  if (!named || isBybitSpotTpLeg(main) || isBybitSpotSlLeg(main)) return false;
  if (OrderRows::isTrue(main.value(QStringLiteral("isTpSl")))) return false;
  const Value grouped = main.value(QStringLiteral("groupedOrders"));
  if (grouped.isList()) {
    for (const Value& member : grouped.asList()) {
      if (member.isMap() && (isBybitSpotTpLeg(member) || isBybitSpotSlLeg(member))) return false;
    }
  }
  return true;
}

QCoro::Task<std::optional<OrderResult>> BybitModifyPaths::tryAmendBybitSpotInlineMainOrderByAccountKey(
    Value account, QString accountKey, Value main, std::optional<double> orderPrice, std::optional<double> triggerPrice,
    std::optional<double> takeProfitPrice, std::optional<double> stopLossPrice) {
  if (!canAmendBybitSpotInlineMainOrder(main)) co_return std::nullopt;
  const QString platform = trimmedText(account, "platform");
  const QString symbol = (main.value(QStringLiteral("symbol")).isNull() ? trimmedText(main, "rawSymbol")
                                                                        : trimmedText(main, "symbol"))
                             .toUpper();
  // The router is asked with the account's own platform text.
  TradePlatformService* service = nullptr;
  try {
    service = &TradePlatformRouter::getService(platform);
  } catch (...) {
  }
  auto* amend = dynamic_cast<BybitSpotOrderAmend*>(service);
  orderPrice = quantized(amend, symbol, orderPrice);
  triggerPrice = quantized(amend, symbol, triggerPrice);
  takeProfitPrice = quantized(amend, symbol, takeProfitPrice);
  stopLossPrice = quantized(amend, symbol, stopLossPrice);
  debugPrint(QStringLiteral("[TradeLine][modify][bybit-spot-open-order][amend-start] accountKey=") % accountKey %
             QStringLiteral(" orderId=") % trimmedText(main, "orderId") % QStringLiteral(" clientOrderId=") %
             trimmedText(main, "clientOrderId") % QStringLiteral(" price=") % optionalNumber(orderPrice) %
             QStringLiteral(" trigger=") % optionalNumber(triggerPrice) % QStringLiteral(" tp=") %
             optionalNumber(takeProfitPrice) % QStringLiteral(" sl=") % optionalNumber(stopLossPrice));

  Value answer;
  const LifetimeGuard guard = port_.lifetimeGuard();
  // The amend runs up to its first wait, its request written; the cues are
  // set right after, before its answer can be read.
  std::optional<QCoro::Task<Value>> sending;
  if (!amend) {
    answer = failedAnswer(tr(QStringLiteral("platform_service_type_mismatch"), {{QStringLiteral("platform"), platform}}));
  } else {
    try {
      const OrderAccount credentials = port_.toOrderAccount(accountKey, account);
      SecretText apiKey(credentials.apiKey);
      SecretText apiSecret(credentials.apiSecret);
      sending.emplace(
          amend->amendSpotOrderByMap(apiKey, apiSecret, main, orderPrice, stopLossPrice, takeProfitPrice, triggerPrice));
    } catch (...) {
      answer = failedAnswer(describeException(std::current_exception()));
    }
  }

  const bool priceChanged =
      (orderPrice && differs(*orderPrice, OrderTradeLineRows::resolveTradeLineOpenOrderPriceForModify(main))) ||
      (triggerPrice && differs(*triggerPrice, OrderTradeLineRows::resolveTradeLineSpotExplicitTriggerPriceForModify(main)));
  const bool takeProfitChanged =
      takeProfitPrice && differs(*takeProfitPrice, OrderTradeLineRows::resolveInlineTakeProfitPrice(main));
  const bool stopLossChanged =
      stopLossPrice && differs(*stopLossPrice, OrderTradeLineRows::resolveInlineStopLossPrice(main));
  const double cuePrice = triggerPrice && isPositive(*triggerPrice) ? *triggerPrice : orderPrice.value_or(0.0);
  const bool priceCue = priceChanged && isPositive(cuePrice);
  if (priceCue) port_.rememberRecentAmendedOpenOrderPrice(accountKey, main, cuePrice);
  if (takeProfitChanged) port_.rememberPendingOrderTpSlCue(accountKey, true, main, *takeProfitPrice);
  if (stopLossChanged) port_.rememberPendingOrderTpSlCue(accountKey, false, main, *stopLossPrice);

  if (sending) {
    try {
      answer = co_await std::move(*sending);
    } catch (...) {
      answer = failedAnswer(describeException(std::current_exception()));
    }
  }
  if (!guard) co_return OrderResult::fail(tr(QStringLiteral("modify_order_failed")), QStringLiteral("Bybit"),
                                          QStringLiteral("bybit-spot-open-order-amend-failed"));
  const bool ok = answer.isMap() && OrderRows::isTrue(answer.value(QStringLiteral("success")));
  debugPrint(QStringLiteral("[TradeLine][modify][bybit-spot-open-order][amend-resp] resp=") +
             (ok ? json::writeText(answer) : OrderRows::text(answer.value(QStringLiteral("message")))));
  if (!ok) {
    if (priceCue) port_.clearRecentAmendedOpenOrderPriceCue(accountKey, main);
    if (takeProfitChanged) port_.clearPendingOrderTpSlCue(accountKey, true, main);
    if (stopLossChanged) port_.clearPendingOrderTpSlCue(accountKey, false, main);
    QString message = answer.isMap() ? OrderRows::text(answer.value(QStringLiteral("message"))).trimmed() : QString();
    if (message.isEmpty()) message = tr(QStringLiteral("modify_order_failed"));
    co_return OrderResult::fail(message, QStringLiteral("Bybit"), QStringLiteral("bybit-spot-open-order-amend-failed"),
                                answer.isMap() ? std::optional<Value>(answer) : std::nullopt);
  }

  const std::optional<double> price = effective(answer, "__effectivePrice", orderPrice);
  const std::optional<double> trigger = effective(answer, "__effectiveTriggerPrice", triggerPrice);
  const std::optional<double> takeProfit =
      takeProfitPrice ? effective(answer, "__effectiveTakeProfitPrice", takeProfitPrice) : std::nullopt;
  const std::optional<double> stopLoss =
      stopLossPrice ? effective(answer, "__effectiveStopLossPrice", stopLossPrice) : std::nullopt;
  port_.markLatestWsOpenOrderUpdate(accountKey, clock().nowMs());
  optimisticallyUpdateBybitSpotOpenOrderAfterAmend(
      accountKey, main, price && isPositive(*price) ? price : std::nullopt, stopLoss, takeProfit,
      trigger && isPositive(*trigger) ? trigger : std::nullopt);
  port_.listHookRefreshSpotOrdersAfterCancel(port_.toOrderAccount(accountKey, account));
  QString requestId = trimmedText(answer, "requestId");
  if (requestId.isEmpty()) requestId = trimmedText(answer, "orderId");
  if (requestId.isEmpty()) requestId = QStringLiteral("bybit-spot-order-amend");
  Value raw = answer.shallowCopy();
  const double shown = trigger && isPositive(*trigger) ? *trigger : price.value_or(0.0);
  if (isPositive(shown) && (orderPrice || triggerPrice)) raw.insert(QStringLiteral("__localNewPrice"), shown);
  co_return OrderResult::ok(QStringLiteral("Bybit"), raw, requestId);
}

void BybitModifyPaths::optimisticallyUpdateBybitSpotOpenOrderAfterAmend(const QString& accountKey, const Value& main,
                                                                        std::optional<double> price,
                                                                        std::optional<double> stopLoss,
                                                                        std::optional<double> takeProfit,
                                                                        std::optional<double> triggerPrice) {
  const QString orderId = OrderRows::firstText(main, {"orderId", "ordId"}).trimmed();
  const QString clientId = OrderRows::firstText(main, {"clientOrderId", "clOrdId"}).trimmed();
  ObservableList<Value>& spotOpenOrders = port_.rows(OrderRowList::spotOpenOrders);
  const std::vector<Value> rows = spotOpenOrders.items();
  for (size_t index = 0; index < rows.size(); ++index) {
    const Value& listed = rows[index];
    if (trimmedText(listed, "accountKey") != accountKey.trimmed()) continue;
    const bool sameOrder = !orderId.isEmpty() && OrderRows::firstText(listed, {"orderId", "ordId"}).trimmed() == orderId;
    const bool sameClient =
        !clientId.isEmpty() && OrderRows::firstText(listed, {"clientOrderId", "clOrdId"}).trimmed() == clientId;
    if (!sameOrder && !sameClient) continue;
    Value row = listed.shallowCopy();
    const qint64 now = clock().nowMs();
    row.insert(QStringLiteral("__localOptimisticAmend"), true);
    row.insert(QStringLiteral("time"), now);
    row.insert(QStringLiteral("updateTime"), now);
    if (price) {
      for (const char* key : {"price", "orderPrice", "orderPx", "ordPx", "px"}) row.insert(literalKey(key), *price);
      double quantity = OrderRows::toDouble(row.value(QStringLiteral("qty")));
      if (!isPositive(quantity)) quantity = OrderRows::toDouble(row.value(QStringLiteral("baseQty")));
      if (isPositive(quantity) && isPositive(*price)) row.insert(QStringLiteral("quoteQty"), quantity * *price);
    }
    if (triggerPrice) {
      row.insert(QStringLiteral("triggerPrice"), *triggerPrice);
      row.insert(QStringLiteral("stopPrice"), *triggerPrice);
    }
    if (takeProfit) OrderTradeLineRows::applyTakeProfitPriceToOpenOrderRow(row, *takeProfit);
    if (stopLoss) OrderTradeLineRows::applyStopLossPriceToOpenOrderRow(row, *stopLoss);
    spotOpenOrders.update([&](std::vector<Value>& items) { items[index] = row; });
    return;
  }
}

QCoro::Task<OrderResult> BybitModifyPaths::amendOrReplaceBybitSpotOpenOrderTpSl(Value account, QString accountKey,
                                                                                Value main, QString symbol,
                                                                                double stopLoss, double takeProfit) {
  QCoro::Task<std::optional<OrderResult>> amending =
      tryAmendBybitSpotInlineMainOrderByAccountKey(account, accountKey, main, std::nullopt, std::nullopt, takeProfit,
                                                   stopLoss);
  std::optional<OrderResult> amended = co_await std::move(amending);
  if (amended) co_return std::move(*amended);
  QCoro::Task<OrderResult> replacing = replaceBybitSpotOpenOrderGroupByAccountKey(
      account, accountKey, main, symbol, std::nullopt, takeProfit, stopLoss);
  co_return co_await std::move(replacing);
}

QCoro::Task<OrderResult> BybitModifyPaths::modifyBybitSpotOpenOrderTpSlByAccountKey(Value account, QString accountKey,
                                                                                    bool isTakeProfit, Value row,
                                                                                    QString symbol, double newPrice) {
  const Value main = resolveBybitSpotMainOrderForModify(accountKey, row, symbol);
  const TpSlLegMove legs = TpSlLegMove::of(main, isTakeProfit, newPrice);
  traceTpSlStart(QStringLiteral("[TradeLine][modify-tpsl][bybit-spot-open-order]"), accountKey, symbol, isTakeProfit,
                 QStringLiteral(" orderId=") + trimmedText(main, "orderId") + QStringLiteral(" clientOrderId=") +
                     trimmedText(main, "clientOrderId") + QStringLiteral(" price=") +
                     num::formatDouble(OrderTradeLineRows::resolveTradeLineOpenOrderPriceForModify(main)) +
                     QStringLiteral(" qty=") +
                     num::formatDouble(OrderTradeLineRows::resolveTradeLineSpotOpenOrderRemainingQtyForModify(main)) +
                     legs.trace());
  QCoro::Task<OrderResult> changing =
      amendOrReplaceBybitSpotOpenOrderTpSl(account, accountKey, main, symbol, legs.stopLoss, legs.takeProfit);
  const OrderResult result = co_await std::move(changing);
  traceTpSlSubmit(QStringLiteral("[TradeLine][modify-tpsl][bybit-spot-open-order]"), result);
  co_return result;
}

QCoro::Task<OrderResult> BybitModifyPaths::updateBybitSpotOpenOrderTpSlByAccountKey(QString accountKey, Value row,
                                                                                    QString symbol, double stopLoss,
                                                                                    double takeProfit) {
  const std::optional<Value> account = port_.findAccount(accountKey);
  if (!account) {
    co_return OrderResult::fail(tr(QStringLiteral("account_not_found")), QString(), QStringLiteral("account-not-found"));
  }
  const QString platform = trimmedText(*account, "platform");
  // A value that is no number is refused, never sent or read as "no leg".
  if (!std::isfinite(takeProfit) || !std::isfinite(stopLoss)) {
    co_return OrderResult::fail(
        tr(std::isfinite(takeProfit) ? QStringLiteral("invalid_stop_loss_price") : QStringLiteral("invalid_take_profit_price")),
        platform, QStringLiteral("bybit-spot-open-order-tpsl-price-invalid"));
  }
  const std::optional<OrderMoveGuard::Ticket> ticket =
      port_.moveGuard().tryBegin(OrderMoveGuard::keysOrSymbolOf(accountKey, row, symbol));
  if (!ticket) co_return port_.moveInProgress(platform);
  const Value main = resolveBybitSpotMainOrderForModify(accountKey, row, symbol);
  QCoro::Task<OrderResult> changing =
      amendOrReplaceBybitSpotOpenOrderTpSl(*account, accountKey, main, symbol, stopLoss, takeProfit);
  co_return co_await std::move(changing);
}

QCoro::Task<OrderResult> BybitModifyPaths::modifyBybitSpotOpenOrderPriceByAccountKey(Value account, QString accountKey,
                                                                                     Value row, QString symbol,
                                                                                     double newPrice) {
  const Value main = resolveBybitSpotMainOrderForModify(accountKey, row, symbol);
  const OrderTypeKind kind = OrderTradeLineRows::resolveTradeLineSpotOpenOrderTypeKindForModify(main);
  const bool stop = isStopKind(kind);
  const double currentPrice = stop ? OrderTradeLineRows::resolveTradeLineSpotExplicitTriggerPriceForModify(main)
                                   : OrderTradeLineRows::resolveTradeLineOpenOrderPriceForModify(main);
  debugPrint(QStringLiteral("[TradeLine][modify][bybit-spot-open-order][start] accountKey=") % accountKey %
             QStringLiteral(" symbol=") % symbol % QStringLiteral(" orderId=") % trimmedText(main, "orderId") %
             QStringLiteral(" clientOrderId=") % trimmedText(main, "clientOrderId") % QStringLiteral(" currentPrice=") %
             num::formatDouble(currentPrice) % QStringLiteral(" targetPrice=") % num::formatDouble(newPrice) %
             QStringLiteral(" type=") % name(kind) % QStringLiteral(" tp=") %
             num::formatDouble(OrderTradeLineRows::resolveInlineTakeProfitPrice(main)) % QStringLiteral(" sl=") %
             num::formatDouble(OrderTradeLineRows::resolveInlineStopLossPrice(main)));
  const std::optional<double> orderPrice = stop ? std::nullopt : std::optional<double>(newPrice);
  const std::optional<double> triggerPrice = stop ? std::optional<double>(newPrice) : std::nullopt;
  QCoro::Task<std::optional<OrderResult>> amending = tryAmendBybitSpotInlineMainOrderByAccountKey(
      account, accountKey, main, orderPrice, triggerPrice, std::nullopt, std::nullopt);
  std::optional<OrderResult> result = co_await std::move(amending);
  if (!result) {
    QCoro::Task<OrderResult> replacing = replaceBybitSpotOpenOrderGroupByAccountKey(
        account, accountKey, main, symbol, newPrice, std::nullopt, std::nullopt);
    result = co_await std::move(replacing);
  }
  debugPrint(QStringLiteral("[TradeLine][modify][bybit-spot-open-order][submit] success=") + flag(result->success) +
             QStringLiteral(" message=") + result->message.value_or(QString()) + QStringLiteral(" requestId=") +
             result->requestId);
  co_return std::move(*result);
}

}  // namespace kw
