// A moved OKX limit price amended in place (swap and spot
// over the trade socket, a spot order with attached legs over REST), and a
// spot trigger order rebuilt at its new trigger price. A failed amend goes
// on to cancel and resubmit only when nothing reached OKX.
#include "exchanges/okx/modify/okx_modify_paths.h"

#include "common/i18n/translation.h"
#include "exchanges/okx/modify/okx_order_amends.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"
#include "foundation/json_writer.h"
#include "services/platform/rows/order_answer.h"
#include "common/models/order_rows.h"
#include "services/platform/rows/order_trade_line_rows.h"
#include "services/platform/trade_platform_router.h"
#include "services/platform/trade_platform_service.h"

#include <cmath>

namespace kw {

namespace {

// An exchange call that could not be made, in the form its answers take.
Value failedAnswer(const QString& message) {
  return Value::object({{QStringLiteral("success"), false}, {QStringLiteral("message"), message}});
}

// OKX's answer to an op the trade socket does not offer.
const QString kInvalidOpCode = QStringLiteral("60019");

std::optional<double> positive(double price) {
  return std::isfinite(price) && price > 0 ? std::optional<double>(price) : std::nullopt;
}

QString responseText(const OrderResult& result) {
  if (result.raw && !result.raw->isNull()) return json::writeText(*result.raw);
  return result.message.value_or(QString());
}

bool hasAttachedLegs(const Value& row) {
  const Value legs = row.value(QStringLiteral("attachAlgoOrds"));
  return legs.isList() && legs.size() > 0;
}

// The result of an accepted amend: the adapter's request id, else the
// fixed token of the road.
OrderResult amendSuccess(const QString& platform, const QString& requestId, const Value& raw, const char* token) {
  return OrderResult::ok(platform, raw, requestId.trimmed().isEmpty() ? QString::fromLatin1(token) : requestId);
}

}  // namespace

bool OkxModifyPaths::shouldResubmitAfterOkxLimitAmendFailure(const LimitOrderAmendAnswer& answer) {
  if (answer.result.success) return false;
  if (answer.delivery == OrderWsDelivery::notSent) return true;
  if (answer.delivery != OrderWsDelivery::answered || !answer.result.raw) return false;
  const Value& raw = *answer.result.raw;
  return raw.isMap() && OrderRows::text(raw.value(QStringLiteral("code"))).trimmed() == kInvalidOpCode;
}

bool OkxModifyPaths::shouldResubmitAfterOkxAttachedAmendFailure(const Value& answer) {
  if (OrderAnswer::succeeded(answer)) return false;
  const Value sent = answer.value(QStringLiteral("sent"));
  return sent.isBool() && !sent.toBool();
}

QCoro::Task<LimitOrderAmendAnswer> OkxModifyPaths::amendOkxLimitOrderByWs(TradeLineLimitModifyContext context) {
  const OrderMarketType market = context.isFutures ? OrderMarketType::futures : OrderMarketType::spot;
  const std::shared_ptr<OrderPlatformAdapter> adapter = port_.adapterOf(QStringLiteral("OKX"), market);
  LimitOrderAmendAnswer missing;
  missing.result = OrderResult::fail(
      tr(context.isFutures ? QStringLiteral("platform_futures_adapter_unavailable")
                           : QStringLiteral("platform_spot_adapter_unavailable"),
         {{QStringLiteral("platform"), context.platform}}),
      context.platform, QStringLiteral("okx-adapter-missing"));
  if (!adapter) co_return missing;
  LimitOrderAmend amend;
  amend.symbol = context.symbol;
  amend.orderId = OrderRows::firstText(context.order, {"orderId", "ordId"});
  amend.clientOrderId = OrderRows::firstText(context.order, {"clientOrderId", "clOrdId"});
  amend.side = context.side;
  amend.price = context.newPrice;
  amend.quantity = context.quantity;
  OrderAccount account = port_.toOrderAccount(context.accountKey, context.account);
  QCoro::Task<std::optional<LimitOrderAmendAnswer>> sending =
      adapter->amendLimitOrderByWs(std::move(account), std::move(amend));
  std::optional<LimitOrderAmendAnswer> sent = co_await std::move(sending);
  co_return sent ? std::move(*sent) : missing;
}

void OkxModifyPaths::applyOkxAmendedLimitOrderLocal(const TradeLineLimitModifyContext& context) {
  const qint64 now = clock().nowMs();
  port_.rememberRecentAmendedOpenOrderPrice(context.accountKey, context.order, context.newPrice);
  // A refresh within 12 s merges with this row instead of undoing it.
  port_.markLatestWsOpenOrderUpdate(context.accountKey, now);
  Value row = context.order.shallowCopy();
  for (const char* key : {"price", "orderPrice", "orderPx", "ordPx", "px"}) {
    row.insert(QString::fromLatin1(key), context.newPrice);
  }
  port_.wsUpsertOrderByAccount(context.isFutures ? OrderRowList::futuresOpenOrders : OrderRowList::spotOpenOrders,
                               context.accountKey, row);
  debugPrint((context.isFutures ? QStringLiteral("[TradeLine][modify][okx-ws-success] accountKey=")
                                : QStringLiteral("[TradeLine][modify][okx-spot-ws-success] accountKey=")) +
             context.accountKey + QStringLiteral(" symbol=") + context.symbol + QStringLiteral(" localPrice=") +
             QString::number(context.newPrice, 'g', 15) + QStringLiteral(" orderId=") +
             OrderRows::firstText(context.order, {"orderId", "ordId"}) + QStringLiteral(" clOrdId=") +
             OrderRows::firstText(context.order, {"clientOrderId", "clOrdId"}));
}

QCoro::Task<TradeLineFastPathResult> OkxModifyPaths::moveLimit(TradeLineLimitModifyContext context) {
  if (context.platformUpper != QLatin1String("OKX")) co_return TradeLineFastPathResult::notHandled();
  const LifetimeGuard guard = port_.lifetimeGuard();
  if (!context.isFutures && context.isOkxSpotTriggerMain) {
    QCoro::Task<OrderResult> rebuilding = replaceOkxSpotTriggerMainOrderPriceByAccountKey(
        context.accountKey, context.order, context.symbol, context.newTriggerPrice);
    OrderResult result = co_await std::move(rebuilding);
    if (guard) debugPrint(QStringLiteral("[TradeLine][modify][okx-spot-trigger-main] resp=") + responseText(result));
    co_return TradeLineFastPathResult::done(std::move(result));
  }
  if (!context.isFutures && !context.isLimitOrder) co_return TradeLineFastPathResult::notHandled();

  if (!context.isFutures && hasAttachedLegs(context.order)) {
    // The legs go again at their current prices, so OKX keeps them while
    // the order's price moves.
    const std::optional<double> stopLoss = positive(OrderTradeLineRows::resolveInlineStopLossPrice(context.order));
    const std::optional<double> takeProfit = positive(OrderTradeLineRows::resolveInlineTakeProfitPrice(context.order));
    const QString orderId = OrderRows::firstText(context.order, {"orderId", "ordId"});
    const QString clientOrderId = OrderRows::firstText(context.order, {"clientOrderId", "clOrdId"});
    OrderAccount account = port_.toOrderAccount(context.accountKey, context.account);
    Value answer;
    try {
      TradePlatformService& service = TradePlatformRouter::getService(context.platform);
      QCoro::Task<Value> amending = OrderOkxAmends::amendOkxSpotAttachedTpSlOrderWithPrice(
          service, std::move(account), clientOrderId, context.order, orderId, stopLoss, context.symbol, takeProfit,
          context.newPrice);
      answer = co_await std::move(amending);
    } catch (...) {
      answer = failedAnswer(describeException(std::current_exception()));
      answer.insert(QStringLiteral("sent"), false);
    }
    if (!guard) co_return TradeLineFastPathResult::notHandled();
    debugPrint(QStringLiteral("[TradeLine][modify][okx-spot-ws] resp=") + json::writeText(answer));
    if (OrderAnswer::succeeded(answer)) {
      applyOkxAmendedLimitOrderLocal(context);
      co_return TradeLineFastPathResult::done(
          amendSuccess(context.platform, OrderRows::text(answer.value(QStringLiteral("requestId"))), answer,
                       "okx-spot-amend-order"));
    }
    if (shouldResubmitAfterOkxAttachedAmendFailure(answer)) {
      debugPrint(QStringLiteral("[OKX][Spot][WS][amend-limit][fallback] resp=") + json::writeText(answer));
      co_return TradeLineFastPathResult::notHandled();
    }
    co_return TradeLineFastPathResult::done(
        OrderResult::fail(OrderAnswer::messageOf(answer), context.platform,
                          QStringLiteral("okx-spot-open-order-amend-failed"), answer));
  }

  QCoro::Task<LimitOrderAmendAnswer> amending = amendOkxLimitOrderByWs(context);
  LimitOrderAmendAnswer answer = co_await std::move(amending);
  if (!guard) co_return TradeLineFastPathResult::done(std::move(answer.result));
  const QString resp = responseText(answer.result);
  debugPrint((context.isFutures ? QStringLiteral("[TradeLine][modify][okx-ws] resp=")
                                : QStringLiteral("[TradeLine][modify][okx-spot-ws] resp=")) +
             resp);
  if (answer.result.success) {
    applyOkxAmendedLimitOrderLocal(context);
    co_return TradeLineFastPathResult::done(amendSuccess(context.platform, answer.result.requestId,
                                                         answer.result.raw.value_or(Value::map()),
                                                         context.isFutures ? "okx-amend-order" : "okx-spot-amend-order"));
  }
  if (shouldResubmitAfterOkxLimitAmendFailure(answer)) {
    debugPrint((context.isFutures ? QStringLiteral("[OKX][WS][amend-limit][fallback] resp=")
                                  : QStringLiteral("[OKX][Spot][WS][amend-limit][fallback] resp=")) +
               resp);
    co_return TradeLineFastPathResult::notHandled();
  }
  // OKX saw the amend (or may have): it is final, never a second order.
  OrderResult failed = std::move(answer.result);
  failed.platform = context.platform;
  failed.requestId = context.isFutures ? QStringLiteral("okx-open-order-amend-failed")
                                       : QStringLiteral("okx-spot-open-order-amend-failed");
  if (failed.message.value_or(QString()).trimmed().isEmpty()) {
    failed.message = tr(QStringLiteral("okx_order_amend_failed"), {{QStringLiteral("platform"), context.platform}});
  }
  co_return TradeLineFastPathResult::done(std::move(failed));
}

QCoro::Task<OrderResult> OkxModifyPaths::replaceOkxSpotTriggerMainOrderPriceByAccountKey(QString accountKey, Value row,
                                                                                       QString symbol,
                                                                                       double newTriggerPrice) {
  const std::optional<Value> account = port_.findAccount(accountKey);
  if (!account) {
    co_return OrderResult::fail(tr(QStringLiteral("account_not_found")), QString(), QStringLiteral("account-not-found"));
  }
  const QString platform = OrderRows::text(account->value(QStringLiteral("platform")));
  if (!std::isfinite(newTriggerPrice) || !(newTriggerPrice > 0)) {
    co_return OrderResult::fail(tr(QStringLiteral("invalid_trigger_price")), platform,
                                QStringLiteral("okx-spot-trigger-main-invalid-price"));
  }
  const Value latest = resolveLatestOkxSpotOpenOrder(accountKey, row, symbol);
  const std::optional<double> takeProfit = positive(OrderTradeLineRows::resolveInlineTakeProfitPrice(latest));
  const std::optional<double> stopLoss = positive(OrderTradeLineRows::resolveInlineStopLossPrice(latest));
  const Value accountRow = *account;
  const std::optional<double> trigger = newTriggerPrice;
  QCoro::Task<OrderResult> rebuilding =
      replaceOkxSpotAlgoOrderWithTpSlByAccountKey(accountRow, accountKey, latest, stopLoss, symbol, takeProfit, trigger);
  OrderResult rebuilt = co_await std::move(rebuilding);
  if (!rebuilt.success) co_return rebuilt;
  Value raw = rebuilt.raw && rebuilt.raw->isMap() ? rebuilt.raw->shallowCopy() : Value::map();
  raw.insert(QStringLiteral("__localNewPrice"), newTriggerPrice);
  co_return OrderResult::ok(platform, raw, rebuilt.requestId);
}

}  // namespace kw
