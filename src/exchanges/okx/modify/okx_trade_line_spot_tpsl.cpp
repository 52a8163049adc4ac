// The take-profit and stop-loss of an OKX spot order, each
// shape its own way: the legs attached to a plain order amended through it,
// an algo order amended (rebuilt when OKX refuses in a way that allows it),
// and a plain order without legs cancelled and placed again with them.
#include "common/i18n/translation.h"
#include "common/models/order_rows.h"
#include "common/utils/general_utils.h"
#include "exchanges/okx/modify/okx_modify_paths.h"
#include "exchanges/okx/modify/okx_order_amends.h"
#include "exchanges/okx/modify/okx_spot_algo_order_kind_resolver.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/json_writer.h"
#include "foundation/literal_key.h"
#include "foundation/number_format.h"
#include "foundation/scheduler.h"
#include "services/platform/rows/order_answer.h"
#include "services/platform/rows/order_identity.h"
#include "services/platform/rows/order_trade_line_rows.h"
#include "services/platform/rows/tpsl_leg_move.h"
#include "services/platform/trade_platform_router.h"
#include "services/platform/trade_platform_service.h"

#include <cmath>

namespace kw {

namespace {

// Every change here ends in updateOkxSpotOpenOrderTpSlByAccountKey: the dragged line, the amend
// call and the panel edit differ only in how they fill its two optional prices. None leaves a leg
// as it is, a price above 0 sets it, and 0 or less asks to clear it. That method swaps the
// caller's row for the newest listed one of the same order, reads its identifiers and picks one of
// three routes. The two amend routes finish by updating the local rows, while the two replacing
// ones return their own result directly. After an await, port_ is touched only while the lifetime
// guard still holds.
QString trimmedOf(const Value& row, const char* key) { return OrderRows::text(row.value(literalKey(key))).trimmed(); }

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }


void put(Value& row, const char* key, Value value) { row.insert(QString::fromLatin1(key), std::move(value)); }

// An account field may hold a secret value or plain text, and both come back as trimmed plain
// text. Callers should wrap the result in SecretText at once, as the amend below does, so the
// revealed text lives no longer than needed.
QString credential(const Value& account, const char* key) {
  const Value value = account.value(literalKey(key));
  return (value.isSecret() ? value.revealSecret() : OrderRows::text(value)).trimmed();
}

// The given price, else the row's when above 0, else none.
std::optional<double> effectiveLeg(std::optional<double> given, double current) {
  // A given price wins even when it is 0 or negative, because that is how a request to clear the
  // leg travels on. Given 0 with a current 95 yields 0; none with 95 yields 95; none with 0 yields
  // none.
  if (given) return given;
  return current > 0 ? std::optional<double>(current) : std::nullopt;
}

// The search is a case-sensitive substring match, so the text must be lower-cased beforehand. The
// words are read as UTF-8 because some of them are Chinese.
bool containsAny(const QString& text, std::initializer_list<const char*> words) {
  for (const char* word : words) {
    if (text.contains(QString::fromUtf8(word))) return true;
  }
  return false;
}

QString firstSymbolOf(const Value& row) { return OrderRows::firstText(row, {"symbol", "rawSymbol", "instId"}); }

}  // namespace

// The kind is recognised from the translated label, not from a code, so it matches only while
// typeLabel was written with the same translation that tr returns now.
bool OkxModifyPaths::isOkxSpotMarketTakeProfitStopLossOrder(const Value& row) {
  if (OrderRows::upperText(row.value(QStringLiteral("platform"))) != QLatin1String("OKX")) return false;
  // A row that carries a productType or a mode is not taken for a spot order here.
  if (!trimmedOf(row, "productType").isEmpty() || !trimmedOf(row, "mode").isEmpty()) return false;
  const QString label = trimmedOf(row, "typeLabel");
  const QString market = tr(QStringLiteral("market_take_profit_stop_loss_label"));
  // Both texts are checked for emptiness because contains is true for an empty needle: a blank
  // translation would otherwise match every labelled order.
  return !label.isEmpty() && !market.isEmpty() && label.contains(market);
}

// Decides whether a refused algo amend may be followed by a rebuild. The word groups are tried in
// order and the first hit decides, so moving a group changes the outcome for messages that fit
// several. An unknown message means no rebuild, which leaves the existing order alone.
bool OkxModifyPaths::shouldFallbackToReplaceOkxSpotAlgoOrderAfterAmendFailure(const Value& answer, const Value& row) {
  if (answer.isNull() || answer.size() == 0 || OrderAnswer::succeeded(answer)) return false;
  const Value raw = answer.value(QStringLiteral("raw"));
  const Value data = raw.isMap() ? raw.value(QStringLiteral("data")) : Value();
  // Falls back to an empty map, so the sMsg and sCode reads below give empty text when the answer
  // has no usable first entry.
  const Value first = data.isList() && data.size() > 0 && data.at(0).isMap() ? data.at(0) : Value::map();
  // The answer's own message comes first, then the entry's sMsg, then the outer msg; a later
  // source is read only while the text is still empty.
  QString message = trimmedOf(answer, "message");
  if (message.isEmpty()) message = trimmedOf(first, "sMsg");
  if (message.isEmpty() && raw.isMap()) message = trimmedOf(raw, "msg");
  message = message.toLower();
  // Shortage of funds is tested first, so a message naming both a missing balance and a trigger
  // price stops here and never reaches the price rule.
  if (containsAny(message, {"insufficient", "balance is insufficient", "available margin", "borrowing",
                            "余额不足", "可用余额", "保证金"})) {  // the exchange's own words
    return false;
  }
  // Price complaints are settled by the resolver, which also sees the row. The Chinese words for
  // the two legs match broadly, so a message saying that a take-profit is not supported goes there
  // too, not to the last group.
  if (containsAny(message, {"trigger price", "price should be", "price cannot be",
                            "价格", "止盈", "止损"})) {  // the exchange's own words
    return OkxSpotAlgoOrderKindResolver::shouldFallbackToReplaceAfterPriceError(message, row);
  }
  // An order that is gone, filled or cancelled leaves nothing to rebuild; placing a new one would
  // create an order that no longer has a counterpart.
  if (containsAny(message, {"does not exist", "not exist", "already canceled", "already filled",
                            "订单不存在", "已撤销", "已成交"})) {  // the exchange's own words
    return false;
  }
  // This is the one group that allows a rebuild by wording alone: the exchange will not amend this
  // order, whatever the price.
  if (containsAny(message, {"not support", "not supported", "unsupported",
                            "不支持", "暂不支持"})) {  // the exchange's own words
    return true;
  }
  // The codes are logged so that a wording none of the groups knows can be found and added. The
  // message appears in lower case, as it was compared.
  debugPrint(QStringLiteral("[OKX][Spot][tp-sl][algo-amend][no-fallback] code=") +
             (raw.isMap() ? trimmedOf(raw, "code") : QString()) + QStringLiteral(" sCode=") + trimmedOf(first, "sCode") +
             QStringLiteral(" message=") + message);
  return false;
}

// The caller's row may be older than the list, for instance after an order was rebuilt under new
// ids. Returns the newest listed match, or the given row itself when nothing matches, so the
// caller always gets a row to work on.
Value OkxModifyPaths::resolveLatestOkxSpotOpenOrder(const QString& accountKey, const Value& row,
                                                  const QString& symbol) const {
  const QString symbolKey = GeneralUtils::normalizeSymbolPair(symbol);
  const QString groupKey = OrderRows::resolveOrderGroupKey(row);
  std::optional<Value> newest;
  qint64 newestTime = 0;
  for (const Value& listed : port_.rows(OrderRowList::spotOpenOrders).items()) {
    if (OrderRows::text(listed.value(QStringLiteral("accountKey"))) != accountKey) continue;
    if (OrderRows::upperText(listed.value(QStringLiteral("platform"))) != QLatin1String("OKX")) continue;
    // With no usable symbol this filter is skipped, and account, platform and identity alone
    // decide.
    if (!symbolKey.isEmpty() && GeneralUtils::normalizeSymbolPair(firstSymbolOf(listed)) != symbolKey) continue;
    // Sharing a group or sharing an identity is enough. An empty group key never counts as a
    // match, or all ungrouped orders would look like one.
    const bool sameGroup = !groupKey.isEmpty() && OrderRows::resolveOrderGroupKey(listed) == groupKey;
    if (!sameGroup && !OrderIdentity::isSameOkxOrderIdentity(listed, row)) continue;
    const qint64 at = OrderRows::resolveTimeValue(listed);
    // The first match is accepted whatever its time, even 0; later ones must be strictly newer, so
    // on equal times the earlier row in the list stays.
    if (!newest || at > newestTime) {
      newest = listed.shallowCopy();
      newestTime = at;
    }
  }
  return newest ? *newest : row;
}

// Keeps only the newest row of the amended order's group in the local open-order list. The row
// passed in serves only to supply the group key, and need not be the one that survives.
void OkxModifyPaths::collapseOkxSpotOpenOrdersByGroupAfterAmend(const QString& accountKey, const Value& row) {
  const QString groupKey = OrderRows::resolveOrderGroupKey(row);
  // Without a key, every ungrouped OKX row would fall into the same group and all but one would be
  // dropped.
  if (groupKey.isEmpty()) return;
  const ValueList rows = port_.currentAccountOrders(OrderRowList::spotOpenOrders, accountKey);
  // Counting and filtering share this test, so the rows dropped below are exactly the ones counted
  // here.
  const auto sameGroup = [&groupKey](const Value& listed) {
    return OrderRows::upperText(listed.value(QStringLiteral("platform"))) == QLatin1String("OKX") &&
           OrderRows::resolveOrderGroupKey(listed) == groupKey;
  };
  int members = 0;
  std::optional<qsizetype> newest;
  for (qsizetype i = 0; i < qsizetype(rows.size()); ++i) {
    if (!sameGroup(rows[i])) continue;
    ++members;
    // Only a strictly later time replaces the pick: with times 5, 9 and 9 the second row is kept.
    if (!newest || OrderRows::resolveTimeValue(rows[i]) > OrderRows::resolveTimeValue(rows[*newest])) newest = i;
  }
  // A single member needs no rewrite. Past this point newest is certain to be set, which the
  // dereference below relies on.
  if (members <= 1) return;
  ValueList kept;
  for (qsizetype i = 0; i < qsizetype(rows.size()); ++i) {
    if (sameGroup(rows[i]) && i != *newest) continue;
    kept.push_back(rows[i]);
  }
  // The account's whole list is written back, so kept has to carry the unrelated orders too, in
  // their old order.
  port_.writeAccountRowsAsTheyAre(OrderRowList::spotOpenOrders, accountKey, kept);
}

// Builds a limit order for the unfilled part of the old one, with the legs in its extra fields,
// and hands both to replaceOkxSpotOrderAlone. Parameters are taken by value because a coroutine
// keeps a reference only as a reference, and the caller's object could be gone after a suspension.
QCoro::Task<OrderResult> OkxModifyPaths::replaceOkxSpotPlainOpenOrderWithTpSlByAccountKey(
    Value account, QString accountKey, Value row, std::optional<double> stopLossPrice, QString symbol,
    std::optional<double> takeProfitPrice) {
  const QString platform = trimmedOf(account, "platform");
  const TranslationParams params{{QStringLiteral("platform"), platform}};
  const double price = OrderTradeLineRows::resolveTradeLineOpenOrderPriceForModify(row);
  double remaining = 0;
  // The first key present decides, even if its value is 0 or unreadable. With leavesQty 0 and
  // remainQty 3 the loop stops at 0, and the quantity is worked out from qty below.
  for (const char* key : {"leavesQty", "remainQty", "remainingQty"}) {
    if (!row.contains(literalKey(key))) continue;
    remaining = OrderRows::toDouble(row.value(literalKey(key)));
    break;
  }
  // Without a usable remainder it is derived from the total: qty 10 with executedQty 4 gives 6.
  // Only the unfilled part may be placed again, or the filled 4 would be traded twice.
  if (!std::isfinite(remaining) || !(remaining > 0)) {
    const double qty = OrderRows::toDouble(row.value(QStringLiteral("qty")));
    double executed = 0;
    for (const char* key : {"executedQty", "filledQty"}) {
      if (!row.contains(literalKey(key))) continue;
      executed = OrderRows::toDouble(row.value(literalKey(key)));
      break;
    }
    remaining = std::isfinite(executed) && executed < qty ? qty - executed : qty;
  }
  // Refused before anything is sent, so the old order stays as it is. The negated comparisons also
  // catch NaN, which fails every ordering test.
  if (!std::isfinite(price) || !(price > 0) || !std::isfinite(remaining) || !(remaining > 0)) {
    co_return OrderResult::fail(tr(QStringLiteral("platform_spot_order_price_or_qty_invalid_cannot_modify_tpsl"), params),
                                platform, QStringLiteral("okx-spot-open-order-tpsl-replace-missing-context"), row);
  }
  OrderRequest request;
  request.platform = platform;
  request.symbol = symbol;
  request.marketType = OrderMarketType::spot;
  request.side = trimmedOf(row, "side").toUpper() == QLatin1String("SELL") ? OrderSide::sell : OrderSide::buy;
  request.type = OrderTypeKind::limit;
  request.quantity = remaining;
  request.quantityUnit = OrderQuantityUnit::base;
  request.price = price;
  // The first key present decides; if its text is empty, the request keeps its default time in
  // force.
  for (const char* key : {"timeInForce", "force", "tif"}) {
    if (!row.contains(literalKey(key))) continue;
    const QString tif = trimmedOf(row, key).toUpper();
    if (!tif.isEmpty()) request.timeInForce = tif;
    break;
  }
  Value extra = Value::map();
  put(extra, "triggerPriceType", QStringLiteral("last"));
  double tick = OrderRows::toDouble(row.value(QStringLiteral("okxTickSz")));
  // Written as a negation so that NaN as well as 0 moves on to tickSz. If neither gives a positive
  // number, the tick is left out of the request.
  if (!(tick > 0)) tick = OrderRows::toDouble(row.value(QStringLiteral("tickSz")));
  if (std::isfinite(tick) && tick > 0) put(extra, "okxTickSz", tick);
  // A leg to be cleared arrives as 0 or less and is simply not put on the new order: take-profit 0
  // with stop-loss 90 sends only the stop-loss.
  if (takeProfitPrice && *takeProfitPrice > 0) put(extra, "tp_trigger_price", *takeProfitPrice);
  if (stopLossPrice && *stopLossPrice > 0) put(extra, "sl_trigger_price", *stopLossPrice);
  request.extra = extra;
  QCoro::Task<OrderResult> replacing =
      replaceOkxSpotOrderAlone(account, accountKey, row, request, QStringLiteral("okx-spot-open-order-tpsl-replace"),
                               "platform_normal_order_submit_failed");
  co_return co_await std::move(replacing);
}

// Checks run from cheap to costly, and all refusals come before the first request. Then the
// identifiers choose the route: attached legs, algo order, or a plain order without legs, which is
// replaced.
QCoro::Task<OrderResult> OkxModifyPaths::updateOkxSpotOpenOrderTpSlByAccountKey(QString accountKey, Value row,
                                                                              std::optional<double> stopLossPrice,
                                                                              QString symbol,
                                                                              std::optional<double> takeProfitPrice) {
  const std::optional<Value> account = port_.findAccount(accountKey);
  if (!account) {
    co_return OrderResult::fail(tr(QStringLiteral("account_not_found")), QString(), QStringLiteral("account-not-found"));
  }
  if (!takeProfitPrice && !stopLossPrice) {
    co_return OrderResult::fail(tr(QStringLiteral("missing_take_profit_stop_loss_params")),
                                OrderRows::text(account->value(QStringLiteral("platform"))),
                                QStringLiteral("amend-empty"));
  }
  const QString platform = trimmedOf(*account, "platform");
  // A price that is no number would drop its leg on the way; refused here.
  if ((takeProfitPrice && !std::isfinite(*takeProfitPrice)) || (stopLossPrice && !std::isfinite(*stopLossPrice))) {
    // When both prices are bad, the message names the take-profit.
    const bool tpBad = takeProfitPrice && !std::isfinite(*takeProfitPrice);
    co_return OrderResult::fail(tr(tpBad ? QStringLiteral("invalid_take_profit_price") : QStringLiteral("invalid_stop_loss_price")),
                                platform, QStringLiteral("okx-spot-open-order-tpsl-price-invalid"));
  }
  // A row that is no map becomes an empty one, so the lookups below find empty fields and the
  // order ends in the missing-identity refusal unless the list supplies a match.
  const Value given = row.isMap() ? row : Value::map();
  // From here on the resolved row is used, not the caller's: identifiers, current legs and the
  // later local updates must all describe the same order.
  const Value order = resolveLatestOkxSpotOpenOrder(accountKey, given, symbol);
  if (order != given) {
    QString groupKey = OrderRows::resolveOrderGroupKey(order);
    if (groupKey.isEmpty()) groupKey = OrderRows::resolveOrderGroupKey(given);
    debugPrint(QStringLiteral("[OKX][Spot][tp-sl][resolve-latest] oldOrderId=") +
               OrderRows::firstText(given, {"orderId", "ordId"}) + QStringLiteral(" oldAlgoId=") +
               trimmedOf(given, "algoId") + QStringLiteral(" newOrderId=") +
               OrderRows::firstText(order, {"orderId", "ordId"}) + QStringLiteral(" newAlgoId=") +
               trimmedOf(order, "algoId") + QStringLiteral(" groupKey=") + groupKey);
  }
  const OrderOkxAmends::Identity id = OrderOkxAmends::readIdentity(order);
  // Wider than the algo identity, since a flag alone is enough. It serves only the market-order
  // check below; the route itself depends on the identifiers.
  const bool algoLike = OrderRows::isTrue(order.value(QStringLiteral("isAlgo"))) ||
                        OrderRows::isTrue(order.value(QStringLiteral("isPlan"))) || id.hasAlgoIdentity;
  const double currentTp = OrderTradeLineRows::resolveInlineTakeProfitPrice(order);
  const double currentSl = OrderTradeLineRows::resolveInlineStopLossPrice(order);
  // The untouched leg is filled in from the row, so both go out together. Moving the take-profit
  // to 120 on an order with stop-loss 95 passes on 120 and 95.
  const std::optional<double> takeProfit = effectiveLeg(takeProfitPrice, currentTp);
  const std::optional<double> stopLoss = effectiveLeg(stopLossPrice, currentSl);
  // Clearing counts only when there is a leg to clear: 0 for a take-profit the order never had is
  // not a clear, and is not refused below.
  const bool clearsTp = takeProfitPrice && *takeProfitPrice <= 0 && currentTp > 0;
  const bool clearsSl = stopLossPrice && *stopLossPrice <= 0 && currentSl > 0;

  // A market take-profit or stop-loss order may have its legs moved but not removed, so this stops
  // the request before it is sent.
  if (algoLike && isOkxSpotMarketTakeProfitStopLossOrder(order) && (clearsTp || clearsSl)) {
    co_return OrderResult::fail(tr(QStringLiteral("okx_spot_market_tpsl_clear_not_supported")), platform,
                                QStringLiteral("okx-spot-market-open-order-tpsl-clear-not-allowed"), order);
  }
  if (!id.hasOrderIdentity && !id.hasAlgoIdentity) {
    co_return OrderResult::fail(tr(QStringLiteral("okx_spot_open_order_missing_identifiers_modify_tpsl")), platform,
                                QStringLiteral("okx-spot-open-order-tpsl-missing-identity"), order);
  }
  // The replacement returns its own result, so none of the cue and row updates at the end run for
  // it. What passes this point has attached legs, an algo identity, or both.
  if (id.hasOrderIdentity && !id.hasAttachedLegs && !id.hasAlgoIdentity) {
    QCoro::Task<OrderResult> replacing =
        replaceOkxSpotPlainOpenOrderWithTpSlByAccountKey(*account, accountKey, order, stopLoss, symbol, takeProfit);
    co_return co_await std::move(replacing);
  }

  // Taken before the amend is awaited. The object behind port_ may go away meanwhile, and the
  // guard is what tells afterwards.
  const LifetimeGuard guard = port_.lifetimeGuard();
  Value answer;
  TradePlatformService* service = nullptr;
  try {
    // The router throws for a platform it cannot serve; the exception becomes a failed result so
    // that callers have one kind of failure to handle.
    service = &TradePlatformRouter::getService(platform);
  } catch (...) {
    co_return OrderResult::fail(describeException(std::current_exception()), platform,
                                QStringLiteral("unsupported-platform"));
  }
  const SecretText apiKey(credential(*account, "apiKey"));
  const SecretText passphrase(credential(*account, "apiPassphrase"));
  const SecretText secret(credential(*account, "apiSecret"));
  // A row with attached legs is amended through its main order even if it also has an algo
  // identity.
  if (id.hasOrderIdentity && id.hasAttachedLegs) {
    // The client id is passed only when the exchange's id is missing, so one identifier names the
    // order: orderId 123 with client id abc sends just 123. The algo branch does the same.
    const QString clOrdId = id.orderId.isEmpty() ? id.clientOrderId : QString();
    QCoro::Task<Value> amending = OrderOkxAmends::amendOkxSpotAttachedTpSlOrder(
        *service, accountKey, apiKey, passphrase, secret, clOrdId, order, id.orderId, stopLoss, symbol, takeProfit);
    answer = co_await std::move(amending);
  } else {
    OrderAccount orderAccount = port_.toOrderAccount(accountKey, *account);
    const QString clientAlgoId = id.algoId.isEmpty() ? id.algoClientId : QString();
    QCoro::Task<Value> amending = OrderOkxAmends::amendOkxSpotAlgoTpSlOrder(
        *service, std::move(orderAccount), id.algoId, clientAlgoId, order, stopLoss, symbol, takeProfit);
    answer = co_await std::move(amending);
    // Must come before the rebuild and the collapse, since the collapse reads and writes through
    // port_.
    if (!guard) co_return OrderResult::fail(OrderAnswer::messageOf(answer), platform,
                                            QStringLiteral("okx-spot-open-order-tpsl-amend-failed"), answer);
    // An empty answer is not counted as a refusal here: the outcome is unknown, so it must not
    // start a rebuild. The common check further down reports it as a failure.
    const bool failed = answer.size() > 0 && !OrderAnswer::succeeded(answer);
    const bool fallback = failed && shouldFallbackToReplaceOkxSpotAlgoOrderAfterAmendFailure(answer, order);
    debugPrint(QStringLiteral("[OKX][Spot][tp-sl][algo-amend] accountKey=") + accountKey + QStringLiteral(" symbol=") +
               symbol + QStringLiteral(" algoId=") + id.algoId + QStringLiteral(" clientAlgoId=") + id.algoClientId +
               QStringLiteral(" success=") + flag(OrderAnswer::succeeded(answer)) + QStringLiteral(" message=") +
               OrderAnswer::messageOf(answer) + QStringLiteral(" fallbackToReplace=") + flag(fallback));
    if (fallback) {
      QCoro::Task<OrderResult> rebuilding =
          replaceOkxSpotAlgoOrderWithTpSlByAccountKey(*account, accountKey, order, stopLoss, symbol, takeProfit);
      co_return co_await std::move(rebuilding);
    }
    // Reduces the group to one row before the optimistic update below writes the new legs.
    if (OrderAnswer::succeeded(answer)) collapseOkxSpotOpenOrdersByGroupAfterAmend(accountKey, order);
  }
  if (!guard || answer.size() == 0 || !OrderAnswer::succeeded(answer)) {
    QString message = OrderAnswer::messageOf(answer).trimmed();
    if (message.isEmpty()) message = tr(QStringLiteral("modify_take_profit_stop_loss_failed"));
    co_return OrderResult::fail(message, platform, QStringLiteral("okx-spot-open-order-tpsl-amend-failed"), answer);
  }
  // Cues follow the caller's prices, so a leg that was merely carried along gets none. A clear
  // given as 0 is remembered, a negative one is not. The row update below takes the completed pair
  // instead.
  if (takeProfitPrice && *takeProfitPrice >= 0) port_.rememberPendingOrderTpSlCue(accountKey, true, order, *takeProfitPrice);
  if (stopLossPrice && *stopLossPrice >= 0) port_.rememberPendingOrderTpSlCue(accountKey, false, order, *stopLossPrice);
  port_.optimisticallyUpdateSpotOpenOrderTpSl(accountKey, order, stopLoss, takeProfit);
  port_.markLatestWsOpenOrderUpdate(accountKey, clock().nowMs());
  QString requestId;
  for (const char* key : {"requestId", "orderId", "algoId"}) {
    // Keeps the first identifier that is not empty; if only algoId is 77, the request id becomes
    // 77, and a fixed text stands in when all are empty.
    if (requestId.isEmpty()) requestId = trimmedOf(answer, key);
  }
  co_return OrderResult::ok(platform, answer,
                            requestId.isEmpty() ? QStringLiteral("okx-spot-open-order-tpsl-amend") : requestId);
}

// Moves one leg of a dragged line. The other is passed as none rather than 0, because 0 would
// clear it.
QCoro::Task<OrderResult> OkxModifyPaths::modifyOkxSpotOpenOrderTpSlByAccountKey(Value account, QString accountKey,
                                                                              bool isTakeProfit, Value row,
                                                                              QString symbol, double newPrice) {
  const std::optional<double> takeProfit = isTakeProfit ? std::optional<double>(newPrice) : std::nullopt;
  const std::optional<double> stopLoss = isTakeProfit ? std::nullopt : std::optional<double>(newPrice);
  const LifetimeGuard guard = port_.lifetimeGuard();
  QCoro::Task<OrderResult> update = updateOkxSpotOpenOrderTpSlByAccountKey(accountKey, row, stopLoss, symbol, takeProfit);
  const OrderResult result = co_await std::move(update);
  if (!guard) co_return result;
  traceTpSlSubmit(QStringLiteral("[TradeLine][modify-tpsl][okx-spot-open-order]"), result);
  if (!result.success) co_return result;
  // A success without a raw map still yields a map, so the price below has somewhere to go.
  Value raw = result.raw && result.raw->isMap() ? result.raw->shallowCopy() : Value::map();
  // Despite its key, the stored value is the order's own price read from the caller's row, not the
  // leg price in newPrice. It is left out when the row has no positive price.
  const double orderPrice = OrderTradeLineRows::resolveTradeLineOpenOrderPriceForModify(row);
  if (std::isfinite(orderPrice) && orderPrice > 0) raw.insert(QStringLiteral("__localNewPrice"), orderPrice);
  co_return OrderResult::ok(trimmedOf(account, "platform"), raw, result.requestId);
}

// The optional is always filled here, so a refusal arrives as a failed OrderResult and never as an
// empty optional.
QCoro::Task<std::optional<OrderResult>> OkxModifyPaths::changeSpotOrderTpSl(TpSlMove move) {
  QCoro::Task<OrderResult> changing = modifyOkxSpotOpenOrderTpSlByAccountKey(
      move.account, move.accountKey, move.isTakeProfit, move.row, move.symbol, move.newPrice);
  co_return co_await std::move(changing);
}

QCoro::Task<std::optional<OrderResult>> OkxModifyPaths::amendSpotOpenOrderTpSl(QString accountKey, Value row,
                                                                             std::optional<double> stopLoss,
                                                                             QString symbol,
                                                                             std::optional<double> takeProfit) {
  QCoro::Task<OrderResult> update =
      updateOkxSpotOpenOrderTpSlByAccountKey(std::move(accountKey), std::move(row), stopLoss, std::move(symbol), takeProfit);
  co_return co_await std::move(update);
}

// The changed flags, not the values, decide what is sent. A changed leg at 0 asks for a clear, an
// unchanged one is none whatever number the panel holds, and with neither changed the update fails
// as empty.
QCoro::Task<OrderResult> OkxModifyPaths::changeSpotTpSlFromPanel(SpotTpSlPanelEdit edit) {
  const std::optional<double> stopLoss = edit.stopLossChanged ? std::optional<double>(edit.stopLoss) : std::nullopt;
  const std::optional<double> takeProfit =
      edit.takeProfitChanged ? std::optional<double>(edit.takeProfit) : std::nullopt;
  QCoro::Task<OrderResult> update = updateOkxSpotOpenOrderTpSlByAccountKey(
      std::move(edit.accountKey), std::move(edit.row), stopLoss, std::move(edit.symbol), takeProfit);
  co_return co_await std::move(update);
}

}  // namespace kw
