#include "exchanges/binance/modify/binance_modify_paths.h"

#include "common/i18n/translation.h"
#include "foundation/diagnostics.h"
#include "foundation/scheduler.h"
#include "common/models/order_rows.h"
#include "services/platform/rows/order_trade_line_rows.h"

#include <initializer_list>
#include <memory>

namespace kw {

namespace {

const QString kBinance = QStringLiteral("Binance");
const QString kFuturesAdapterMissing = QStringLiteral("binance-futures-adapter-missing");
const QString kSpotAdapterMissing = QStringLiteral("binance-spot-adapter-missing");

// Binance's own words for a request method it does not take.
constexpr std::initializer_list<const char*> kUnsupportedMethodPhrases = {
    "unknown method", "unsupported", "not supported", "invalid request", "invalid message", "unknown variant"};

// What the diagnostic lines print of a result: its raw answer, else its
// message.
QString responseText(const OrderResult& result) {
  if (result.raw && !result.raw->isNull()) return result.raw->debugString();
  return result.message.value_or(QString());
}

bool isAdapterMissing(const OrderResult& result) {
  return !result.success && (result.requestId == kFuturesAdapterMissing || result.requestId == kSpotAdapterMissing);
}

LimitOrderAmendAnswer adapterMissing(bool isFutures) {
  LimitOrderAmendAnswer answer;
  const QString key = isFutures ? QStringLiteral("platform_futures_adapter_unavailable")
                                : QStringLiteral("platform_spot_adapter_unavailable");
  answer.result = OrderResult::fail(tr(key, {{QStringLiteral("platform"), kBinance}}), kBinance,
                                    isFutures ? kFuturesAdapterMissing : kSpotAdapterMissing);
  return answer;
}

// The success's raw map with the price the list now shows.
OrderResult withLocalNewPrice(OrderResult result, double shownPrice) {
  Value raw = result.raw && result.raw->isMap() ? result.raw->shallowCopy() : Value::map();
  raw.insert(QStringLiteral("__localNewPrice"), shownPrice);
  result.raw = std::move(raw);
  return result;
}

}  // namespace

QCoro::Task<TradeLineFastPathResult> BinanceModifyPaths::tryBinanceFastModifyTradeLineLimitOrder(
    TradeLineLimitModifyContext context) {
  if (context.platformUpper != QLatin1String("BINANCE")) co_return TradeLineFastPathResult::notHandled();
  // A spot stop or take-profit main order has no one-request modify: it is
  // cancelled and placed again.
  if (!context.isFutures && context.isBinanceSpotTriggerMain) co_return TradeLineFastPathResult::notHandled();
  const LifetimeGuard guard = port_.lifetimeGuard();
  if (!context.isFutures && OrderTradeLineRows::isBinanceSpotOrderListRow(context.order)) {
    QCoro::Task<OrderResult> replacing = modifyBinanceSpotOpenOrderPriceByAccountKey(context.accountKey, context.order,
                                                                                     context.symbol, context.newPrice);
    OrderResult result = co_await std::move(replacing);
    if (guard) debugPrint(QStringLiteral("[TradeLine][modify][binance-spot-order-list] resp=") + responseText(result));
    co_return TradeLineFastPathResult::done(std::move(result));
  }
  // Spot "order.cancelReplace" places a new order: it carries what is still
  // open. Futures "order.modify" takes the order's total quantity.
  double quantity = context.quantity;
  if (!context.isFutures) {
    const double rest = OrderTradeLineRows::resolveTradeLineSpotOpenOrderRemainingQtyForModify(context.order);
    if (rest > 0) quantity = rest;
  }
  QCoro::Task<LimitOrderAmendAnswer> amending = tryModifyBinanceLimitOrderByWs(
      context.account, context.accountKey, context.isFutures, context.order, context.positionSide, context.newPrice,
      quantity, context.side, context.symbol, context.timeInForce);
  LimitOrderAmendAnswer answer = co_await std::move(amending);
  if (!guard) co_return TradeLineFastPathResult::done(std::move(answer.result));
  const QString resp = responseText(answer.result);
  debugPrint(QStringLiteral("[TradeLine][modify][binance-ws] resp=") + resp);
  if (!answer.result.success && !isAdapterMissing(answer.result) &&
      shouldFallbackToGenericLimitModifyWsFailure(answer)) {
    debugPrint(QStringLiteral("[Binance][WS][modify-limit][fallback] resp=") + resp);
    co_return TradeLineFastPathResult::notHandled();
  }
  co_return TradeLineFastPathResult::done(std::move(answer.result));
}

QCoro::Task<LimitOrderAmendAnswer> BinanceModifyPaths::tryModifyBinanceLimitOrderByWs(Value account, QString accountKey,
                                                                                bool isFutures, Value order,
                                                                                QString positionSide, double newPrice,
                                                                                double quantity, OrderSide side,
                                                                                QString symbol, QString timeInForce) {
  const OrderMarketType market = isFutures ? OrderMarketType::futures : OrderMarketType::spot;
  const std::shared_ptr<OrderPlatformAdapter> adapter = port_.adapterOf(QStringLiteral("BINANCE"), market);
  if (!adapter) co_return adapterMissing(isFutures);
  OrderAccount orderAccount = port_.toOrderAccount(accountKey, account);
  LimitOrderAmend amend;
  amend.symbol = symbol;
  amend.orderId = OrderRows::firstText(order, {"orderId", "ordId"});
  amend.clientOrderId = OrderRows::firstText(order, {"clientOrderId", "clOrdId"});
  amend.positionSide = isFutures ? positionSide : QString();
  amend.timeInForce = isFutures ? QString() : timeInForce;
  amend.side = side;
  amend.price = newPrice;
  amend.quantity = quantity;
  const LifetimeGuard guard = port_.lifetimeGuard();
  QCoro::Task<std::optional<LimitOrderAmendAnswer>> sending =
      adapter->amendLimitOrderByWs(std::move(orderAccount), std::move(amend));
  std::optional<LimitOrderAmendAnswer> sent = co_await std::move(sending);
  if (!sent) co_return adapterMissing(isFutures);
  LimitOrderAmendAnswer answer = std::move(*sent);
  if (!guard || !answer.result.success) co_return answer;
  // The list shows what the exchange was sent; the dragged price only when
  // the adapter does not say.
  const double shownPrice = answer.sentPrice && *answer.sentPrice > 0 ? *answer.sentPrice : newPrice;
  answer.result = withLocalNewPrice(std::move(answer.result), shownPrice);
  port_.rememberRecentAmendedOpenOrderPrice(accountKey, order, shownPrice);
  port_.markLatestWsOpenOrderUpdate(accountKey, clock().nowMs());
  applyBinanceWsAmendedLimitOrderLocal(accountKey, isFutures, order, answer.result, timeInForce, shownPrice, quantity);
  co_return answer;
}

bool BinanceModifyPaths::shouldFallbackToGenericLimitModifyWsFailure(const LimitOrderAmendAnswer& answer) {
  if (answer.result.success) return false;
  if (answer.delivery == OrderWsDelivery::notSent) return true;
  if (answer.delivery != OrderWsDelivery::answered || !answer.result.raw) return false;
  const Value& error = answer.result.raw->get(QStringLiteral("error"));
  if (!error.isMap()) return false;
  QString message = OrderRows::text(error.value(QStringLiteral("msg")));
  if (message.isEmpty()) message = OrderRows::text(error.value(QStringLiteral("message")));
  const QString text = (OrderRows::text(error.value(QStringLiteral("code"))) + u' ' + message).toLower();
  for (const char* phrase : kUnsupportedMethodPhrases) {
    if (text.contains(QLatin1String(phrase))) return true;
  }
  return false;
}

Value BinanceModifyPaths::extractBinanceWsModifyResultRow(const Value& raw, bool isFutures) {
  const Value& result = raw.get(QStringLiteral("result"));
  if (!result.isMap()) return Value::map();
  if (!isFutures) {
    const Value& replacement = result.get(QStringLiteral("newOrderResponse"));
    if (replacement.isMap()) return replacement.shallowCopy();
  }
  return result.shallowCopy();
}

void BinanceModifyPaths::applyBinanceWsAmendedLimitOrderLocal(const QString& accountKey, bool isFutures, const Value& order,
                                                        const OrderResult& result, const QString& timeInForce,
                                                        double newPrice, double quantity) {
  const Value resultRow = extractBinanceWsModifyResultRow(result.raw.value_or(Value()), isFutures);
  Value row = order.shallowCopy();
  for (const auto& [key, value] : resultRow.asMap()) row.insert(key, value);
  for (const char* key : {"price", "orderPrice", "orderPx", "ordPx", "px"})
    row.insert(QString::fromLatin1(key), newPrice);
  row.insert(QStringLiteral("timeInForce"), timeInForce);
  QString status = OrderRows::firstText(resultRow, {"status"});
  if (status.isEmpty()) status = OrderRows::firstText(order, {"status"});
  row.insert(QStringLiteral("status"), status.isEmpty() ? QStringLiteral("NEW") : status);
  Value at = resultRow.value(QStringLiteral("updateTime"));
  if (OrderRows::text(at).trimmed().isEmpty()) at = resultRow.value(QStringLiteral("transactTime"));
  if (OrderRows::text(at).trimmed().isEmpty()) at = clock().nowMs();
  row.insert(QStringLiteral("updateTime"), at);
  row.insert(QStringLiteral("time"), at);
  const double origQty = OrderRows::toDouble(resultRow.value(QStringLiteral("origQty")));
  if (isFutures) {
    double baseQty = origQty;
    if (!(baseQty > 0)) baseQty = OrderRows::toDouble(order.value(QStringLiteral("baseQty")));
    if (!(baseQty > 0)) baseQty = quantity;
    // Binance futures rows keep the quote value in "qty".
    row.insert(QStringLiteral("baseQty"), baseQty);
    row.insert(QStringLiteral("qty"), baseQty * newPrice);
    port_.wsUpsertOrderByAccount(OrderRowList::futuresOpenOrders, accountKey, row);
    return;
  }
  row.insert(QStringLiteral("qty"), resultRow.contains(QStringLiteral("origQty"))
                                        ? resultRow.value(QStringLiteral("origQty"))
                                        : order.value(QStringLiteral("qty")));
  // A replacement with ids of its own is a new order: the old one leaves
  // the list without the cancel cue.
  if (!OrderRows::firstText(resultRow, {"orderId"}).isEmpty() ||
      !OrderRows::firstText(resultRow, {"clientOrderId"}).isEmpty()) {
    port_.rememberRecentLocalOpenOrderCancel(accountKey, order);
    port_.removeOrderByAccount(OrderRowList::spotOpenOrders, accountKey, order);
  }
  port_.clearRecentSuppressedOpenOrder(accountKey, row);
  port_.wsUpsertOrderByAccount(OrderRowList::spotOpenOrders, accountKey, row);
}

QCoro::Task<OrderResult> BinanceModifyPaths::modifyBinanceSpotOpenOrderPriceByAccountKey(QString accountKey, Value order,
                                                                                   QString symbol, double newPrice) {
  const std::optional<Value> account = port_.findAccount(accountKey);
  if (!account) {
    co_return OrderResult::fail(tr(QStringLiteral("account_not_found")), QString(),
                                QStringLiteral("account-not-found"));
  }
  const Value main = resolveBinanceSpotMainOrderForModify(accountKey, order, symbol);
  const double takeProfit = OrderTradeLineRows::resolveInlineTakeProfitPrice(main);
  const double stopLoss = OrderTradeLineRows::resolveInlineStopLossPrice(main);
  debugPrint(QStringLiteral("[TradeLine][modify][binance-spot-open-order][start] accountKey=") + accountKey +
             QStringLiteral(" symbol=") + symbol + QStringLiteral(" orderListId=") +
             OrderRows::firstText(main, {"orderListId"}) + QStringLiteral(" listClientOrderId=") +
             OrderRows::firstText(main, {"listClientOrderId"}) + QStringLiteral(" orderId=") +
             OrderRows::firstText(main, {"orderId"}) + QStringLiteral(" clientOrderId=") +
             OrderRows::firstText(main, {"clientOrderId"}) + QStringLiteral(" current=") +
             QString::number(OrderTradeLineRows::resolveTradeLineOpenOrderPriceForModify(main), 'g', 12) +
             QStringLiteral(" target=") + QString::number(newPrice, 'g', 12) + QStringLiteral(" tp=") +
             QString::number(takeProfit, 'g', 12) + QStringLiteral(" sl=") + QString::number(stopLoss, 'g', 12));
  const Value accountRow = *account;
  const std::optional<double> orderPrice = newPrice;
  QCoro::Task<OrderResult> replacing =
      replaceBinanceSpotOrderListByAccountKey(accountRow, accountKey, main, symbol, stopLoss, takeProfit, orderPrice);
  OrderResult result = co_await std::move(replacing);
  debugPrint(QStringLiteral("[TradeLine][modify][binance-spot-open-order][submit] success=") +
             (result.success ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(" message=") +
             result.message.value_or(QString()) + QStringLiteral(" requestId=") + result.requestId);
  co_return result;
}

}  // namespace kw
