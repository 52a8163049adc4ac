// OrderService: Bybit spot order groups. An order placed here with a take
// profit and a stop loss can stand on Bybit as up to three orders whose
// client ids share one "jv_spot_tpsl_" group id and end in "_main", "_tp"
// and "_sl". A group that cannot be amended in place is cancelled and placed
// again under a new group id: the main order, then its legs.
#include "common/i18n/translation.h"
#include "foundation/diagnostics.h"
#include "foundation/literal_key.h"
#include "foundation/number_format.h"
#include "foundation/scheduler.h"
#include "common/models/order_rows.h"
#include "services/order/order_service.h"
#include "services/order/order_trade_line_rows.h"

#include <cmath>

namespace kw {

namespace {

// Compared against lowercased ids in the stem and group lookups, so it must stay lowercase itself.
const QString kGroupPrefix = QStringLiteral("jv_spot_tpsl_");

QString trimmedText(const Value& row, const char* key) {
  return OrderRows::text(row.value(literalKey(key))).trimmed();
}

void put(Value& row, const char* key, Value value) { row.insert(literalKey(key), std::move(value)); }

// Rejects NaN and both infinities as well as zero and negatives, so a price or quantity that
// passes can be compared and sent as it is.
bool isPositive(double value) { return std::isfinite(value) && value > 0; }

bool isStopKind(OrderTypeKind kind) {
  return kind == OrderTypeKind::limitStopLoss || kind == OrderTypeKind::marketStopLoss;
}

// The kinds that carry an order price and a time in force. A marketStopLoss has only its trigger,
// so its price is sent and shown as absent.
bool requiresPrice(OrderTypeKind kind) { return kind == OrderTypeKind::limit || kind == OrderTypeKind::limitStopLoss; }

// Falls back to rawSymbol when symbol is blank, and uppercases so that symbols compare without
// regard to case. The result is empty when the row has neither, which callers must allow for.
QString symbolOf(const Value& row) {
  const QString symbol = trimmedText(row, "symbol");
  return (symbol.isEmpty() ? trimmedText(row, "rawSymbol") : symbol).toUpper();
}

// Prepends the lowest digit first, so the text reads from the highest digit down: 71 gives "z"
// (35), then "1", hence "1z". Zero needs its own branch because the loop would leave the text
// empty. Letters are lowercase, in keeping with the lowercased group stems.
QString base36(quint64 value) {
  if (value == 0) return QStringLiteral("0");
  QString out;
  while (value > 0) {
    const int digit = int(value % 36);
    out.prepend(QChar(digit < 10 ? '0' + digit : 'a' + digit - 10));
    value /= 36;
  }
  return out;
}

// The key is translated for the user, while the code stays untranslated and travels in the place
// where a placed order's result has its request id.
OrderResult refusal(const char* key, const QString& platform, const char* code) {
  return OrderResult::fail(tr(QString::fromLatin1(key)), platform, QString::fromLatin1(code));
}

// The trigger direction a leg or stop order is sent with: the row's own
// when it names one Bybit knows, else the one its trigger gives against the
// reference price; 0 for none.
int directionFor(const Value& row, double referencePrice, double triggerPrice) {
  // A leg with no source order arrives here as a null Value, not a map, and so always gets its
  // direction from the prices.
  const qint64 own = row.isMap() ? OrderService::resolveBybitSpotInt(row.value(QStringLiteral("triggerDirection"))) : 0;
  if (own == 1 || own == 2) return int(own);
  return OrderService::resolveBybitSpotTriggerDirectionForModify(referencePrice, triggerPrice);
}

}  // namespace

// Only a null clientOrderId gives way to orderLinkId; an empty string counts as present and the
// result is then empty. Leg tests, group matching and deduplication all read the id through here.
QString OrderService::resolveBybitSpotGroupedClientOrderId(const Value& row) {
  const Value clientId = row.value(QStringLiteral("clientOrderId"));
  return OrderRows::text(clientId.isNull() ? row.value(QStringLiteral("orderLinkId")) : clientId).trimmed();
}

bool OrderService::isBybitSpotTpLeg(const Value& row) {
  return resolveBybitSpotGroupedClientOrderId(row).toLower().endsWith(QLatin1String("_tp"));
}

bool OrderService::isBybitSpotSlLeg(const Value& row) {
  return resolveBybitSpotGroupedClientOrderId(row).toLower().endsWith(QLatin1String("_sl"));
}

// Gives the part that all orders of one group share: "jv_spot_tpsl_1z_main", "jv_spot_tpsl_1z_tp"
// and "jv_spot_tpsl_1z_sl" all become "jv_spot_tpsl_1z". The result is lowercase, whatever the
// case of the input. An id without the prefix or without one of the three endings yields an empty
// string, meaning no group.
QString OrderService::resolveBybitSpotGroupStem(const QString& id) {
  const QString lower = id.trimmed().toLower();
  if (!lower.startsWith(kGroupPrefix)) return {};
  if (lower.endsWith(QLatin1String("_main"))) return lower.chopped(5);
  if (lower.endsWith(QLatin1String("_tp")) || lower.endsWith(QLatin1String("_sl"))) return lower.chopped(3);
  return {};
}

// Looks in order at the row's groupKey, its own two client ids, then the ids of its grouped
// members, and takes the first hit. A groupKey with the prefix is used whole, with no ending cut
// off, so it must already be a stem.
QString OrderService::resolveBybitSpotOpenOrderGroupIdForModify(const Value& row) {
  const QString groupKey = trimmedText(row, "groupKey").toLower();
  if (groupKey.startsWith(kGroupPrefix)) return groupKey;
  for (const char* key : {"clientOrderId", "orderLinkId"}) {
    const QString stem = resolveBybitSpotGroupStem(trimmedText(row, key));
    if (!stem.isEmpty()) return stem;
  }
  for (const Value& member : OrderRows::groupedOrdersOf(row)) {
    const QString stem = resolveBybitSpotGroupStem(resolveBybitSpotGroupedClientOrderId(member));
    if (!stem.isEmpty()) return stem;
  }
  // No group: the row stands for itself alone, never for orders whose ids
  // happen to share a millisecond with it.
  return {};
}

// The microsecond clock in base 36 keeps the id short. No ending is added here; the caller appends
// "_main", "_tp" or "_sl" so that the stem can be read back from each order.
QString OrderService::buildNextBybitSpotOpenOrderGroupId() {
  return kGroupPrefix + base36(quint64(clock().nowUs()));
}

// Zero stands for anything unusable: NaN, infinity, other types and text that is not a whole
// number. A fractional number is cut towards zero, so 2.0 gives 2, but the text "2.0" does not
// parse and gives 0.
qint64 OrderService::resolveBybitSpotInt(const Value& value) {
  if (value.isInt()) return value.toInt();
  if (value.isNumber()) {
    const double number = value.toDouble();
    return std::isfinite(number) ? qint64(number) : 0;
  }
  if (value.isString()) {
    bool ok = false;
    const qint64 parsed = value.toString().trimmed().toLongLong(&ok);
    return ok ? parsed : 0;
  }
  return 0;
}

// The row's own filter wins; without one, the plan type or label decides between the two
// fallbacks, so the result is never empty. The label is searched for the translated words, so that
// test depends on the language the label was written in.
QString OrderService::resolveBybitSpotOrderFilterForModify(const Value& row) {
  const QString filter = trimmedText(row, "orderFilter");
  if (!filter.isEmpty()) return filter;
  const QString plan = trimmedText(row, "planType").toUpper();
  const QString label = trimmedText(row, "typeLabel");
  if (plan.contains(QLatin1String("TAKE_PROFIT")) || plan.contains(QLatin1String("STOP_LOSS")) ||
      label.contains(tr(QStringLiteral("take_profit"))) || label.contains(tr(QStringLiteral("stop_loss")))) {
    return QStringLiteral("tpslOrder");
  }
  return QStringLiteral("StopOrder");
}

// 1 means the price must rise to the trigger, 2 that it must fall to it: with a reference of 100,
// a trigger of 110 gives 1 and one of 95 gives 2. 0 means no direction can be told, because a
// price is unusable or the two are within 1e-8, and callers then leave the field out.
int OrderService::resolveBybitSpotTriggerDirectionForModify(double referencePrice, double triggerPrice) {
  if (!isPositive(referencePrice) || !isPositive(triggerPrice)) return 0;
  if (std::abs(referencePrice - triggerPrice) <= 1e-8) return 0;
  return referencePrice < triggerPrice ? 1 : 2;
}

// The order of the list is the order of preference: 0, 95, 94 gives 95. A result of 0 means no
// entry was usable.
double OrderService::resolveBybitSpotFirstPositiveDouble(const ValueList& values) {
  for (const Value& value : values) {
    const double number = OrderRows::toDouble(value);
    if (isPositive(number)) return number;
  }
  return 0;
}

// Gathers the orders of the row's group, picks the main one, and returns a copy of it carrying the
// leg prices, the group id and all members. The replacement works from this one row: it reads
// prices and quantity from it, finds the old legs in it and hands its members to the cancel.
Value OrderService::resolveBybitSpotMainOrderForModify(const QString& accountKey, const Value& row,
                                                       const QString& symbol) const {
  const QString groupId = resolveBybitSpotOpenOrderGroupIdForModify(row);
  const QString wanted = symbol.trimmed().toUpper();
  const QString account = accountKey.trimmed();
  // A member of the group asked for, naming an order.
  const auto admits = [&](const Value& candidate) {
    if (!candidate.isMap()) return false;
    const QString candidateAccount = trimmedText(candidate, "accountKey");
    // A candidate that names no account or no symbol is let through; only a stated one that
    // differs shuts it out. The symbol test is also skipped when the caller asked for none.
    if (!candidateAccount.isEmpty() && candidateAccount != account) return false;
    const QString candidateSymbol = symbolOf(candidate);
    if (!candidateSymbol.isEmpty() && !wanted.isEmpty() && candidateSymbol != wanted) return false;
    // The row's own group is the one asked for.
    if (&candidate != &row && resolveBybitSpotOpenOrderGroupIdForModify(candidate) != groupId) return false;
    return !resolveBybitSpotGroupedClientOrderId(candidate).isEmpty() || !trimmedText(candidate, "orderId").isEmpty() ||
           !trimmedText(candidate, "symbol").isEmpty();
  };
  ValueList candidates;
  if (groupId.isEmpty()) {
    // An ungrouped row is its own main order and has no legs.
    if (admits(row)) candidates.push_back(row.shallowCopy());
  } else {
    ValueMap byKey;  // insertion-ordered: a later candidate replaces in place
    const auto consider = [&](const Value& candidate) {
      if (!admits(candidate)) return;
      // The same order can come from the row's members, the open order list and the row itself.
      // Joining client id, order id and symbol makes those copies fall on one key, such as
      // "jv_spot_tpsl_1z_tp|123|BTCUSDT", so the order is counted once.
      const QString key = QStringList{resolveBybitSpotGroupedClientOrderId(candidate), trimmedText(candidate, "orderId"),
                                      trimmedText(candidate, "symbol")}
                              .join(u'|');
      byKey[key] = candidate.shallowCopy();
    };
    // The sequence sets which copy survives: a listed order replaces the same order among the
    // members, and the row passed in replaces both. Its place in the sequence stays that of the
    // first copy seen, which matters where the first match is taken below.
    for (const Value& member : OrderRows::groupedOrdersOf(row)) consider(member);
    for (const Value& listed : spotOpenOrders.items()) consider(listed);
    consider(row);
    candidates.reserve(byKey.size());
    for (const auto& [key, candidate] : byKey) candidates.push_back(candidate);
  }

  // An id ending in "_main" wins wherever it stands; failing that, the first candidate that is not
  // a leg. The pointer refers into candidates, so that list must not change until the copy is
  // made. If only legs were found, the row itself serves as the main order.
  const Value* main = nullptr;
  for (const Value& candidate : candidates) {
    if (resolveBybitSpotGroupedClientOrderId(candidate).toLower().endsWith(QLatin1String("_main"))) {
      main = &candidate;
      break;
    }
  }
  if (!main) {
    for (const Value& candidate : candidates) {
      if (!isBybitSpotTpLeg(candidate) && !isBybitSpotSlLeg(candidate)) {
        main = &candidate;
        break;
      }
    }
  }
  Value resolved = main ? main->shallowCopy() : row.shallowCopy();
  // A price written on the main row takes precedence over the leg orders. Otherwise the first leg
  // of that kind with a usable price supplies it, its trigger coming before its stop price and its
  // plain price.
  const auto legPrice = [&](bool takeProfit) {
    const double inline_ = takeProfit ? OrderTradeLineRows::resolveInlineTakeProfitPrice(resolved)
                                      : OrderTradeLineRows::resolveInlineStopLossPrice(resolved);
    if (isPositive(inline_)) return inline_;
    for (const Value& candidate : candidates) {
      if (takeProfit ? !isBybitSpotTpLeg(candidate) : !isBybitSpotSlLeg(candidate)) continue;
      const double price =
          resolveBybitSpotFirstPositiveDouble({candidate.value(QStringLiteral("triggerPrice")),
                                               candidate.value(QStringLiteral("stopPrice")),
                                               candidate.value(QStringLiteral("price"))});
      if (price > 0) return price;
    }
    return 0.0;
  };
  const double takeProfit = legPrice(true);
  const double stopLoss = legPrice(false);
  // The price is stored under both names that rows use for it. When none was found, the fields
  // copied from the main order are left as they were.
  if (takeProfit > 0) {
    put(resolved, "takeProfitPrice", takeProfit);
    put(resolved, "tp", takeProfit);
  }
  if (stopLoss > 0) {
    put(resolved, "stopLossPrice", stopLoss);
    put(resolved, "sl", stopLoss);
  }
  if (!groupId.isEmpty()) put(resolved, "groupKey", groupId);
  ValueList members;
  members.reserve(candidates.size());
  // The members include the main order itself, so whoever walks groupedOrders meets it beside the
  // legs.
  for (const Value& candidate : candidates) members.push_back(candidate.shallowCopy());
  put(resolved, "groupedOrders", Value(members));
  return resolved;
}

// Builds the row shown locally for the new main order. It starts as a copy of the old one, so a
// field not overwritten below keeps its old value.
Value OrderService::buildBybitSpotOptimisticOpenOrder(const QString& accountKey, const QString& groupId,
                                                      const OrderResult& submit, OrderTypeKind kind, const Value& main,
                                                      double orderPrice, double quantity, double stopLoss,
                                                      double takeProfit, double triggerPrice) const {
  const Value raw = submit.raw.value_or(Value());
  const Value data = raw.isMap() ? raw.value(QStringLiteral("data")) : Value();
  // The answer may hold its fields under "data" or at the top level; the nested one is preferred,
  // and an empty text means neither had it.
  const auto answerText = [&](const char* key) {
    QString text = data.isMap() ? trimmedText(data, key) : QString();
    if (text.isEmpty() && raw.isMap()) text = trimmedText(raw, key);
    return text;
  };
  const bool stop = isStopKind(kind);
  const bool priced = requiresPrice(kind);
  const qint64 now = clock().nowMs();
  Value row = main.shallowCopy();
  put(row, "accountKey", accountKey);
  put(row, "platform", QStringLiteral("Bybit"));
  if (const QString orderId = answerText("orderId"); !orderId.isEmpty()) put(row, "orderId", orderId);
  QString clientId = answerText("orderLinkId");
  if (clientId.isEmpty() && main.contains(QStringLiteral("clientOrderId"))) clientId = trimmedText(main, "clientOrderId");
  if (clientId.isEmpty()) clientId = groupId + QStringLiteral("_main");
  put(row, "clientOrderId", clientId);
  put(row, "groupKey", groupId);
  put(row, "groupedOrders", Value(ValueList{}));
  // The new legs are not listed as members, but they are counted: with both a take profit and a
  // stop loss the count is 3, with one of them 2, with none 1.
  put(row, "groupedOrderCount", qint64(1 + (takeProfit > 0 ? 1 : 0) + (stopLoss > 0 ? 1 : 0)));
  // An unpriced order writes 0 under all five names, so the price copied from the old row cannot
  // linger under one of them.
  const double shownPrice = priced ? orderPrice : 0.0;
  for (const char* key : {"price", "orderPrice", "orderPx", "ordPx", "px"}) put(row, key, shownPrice);
  put(row, "qty", quantity);
  put(row, "baseQty", quantity);
  // Quote quantity follows from price and size: 2 at 100 gives 200. Without an order price there
  // is nothing to derive it from.
  if (priced && orderPrice > 0) put(row, "quoteQty", orderPrice * quantity);
  if (triggerPrice > 0) {
    put(row, "triggerPrice", triggerPrice);
    put(row, "stopPrice", triggerPrice);
  }
  // Zero is written when a leg is absent. Skipping the write would leave the old leg price from
  // the copied row on display.
  put(row, "takeProfitPrice", takeProfit > 0 ? takeProfit : 0.0);
  put(row, "tp", takeProfit > 0 ? takeProfit : 0.0);
  put(row, "stopLossPrice", stopLoss > 0 ? stopLoss : 0.0);
  put(row, "sl", stopLoss > 0 ? stopLoss : 0.0);
  put(row, "status", stop ? QStringLiteral("UNTRIGGERED") : QStringLiteral("NEW"));
  put(row, "statusLabel", tr(stop ? QStringLiteral("waiting_trigger_label") : QStringLiteral("new_status_label")));
  put(row, "isPlan", stop);
  put(row, "isAlgo", stop);
  if (stop) put(row, "orderFilter", resolveBybitSpotOrderFilterForModify(main));
  put(row, "time", now);
  put(row, "updateTime", now);
  put(row, "__localOptimisticAmend", true);
  return row;
}

// Works in a fixed sequence: resolve the old group, build and check every new request, cancel,
// place the main order, place the legs, then update the local list. Parameters are taken by value
// because the coroutine suspends, and references to a caller's objects could end before it
// resumes.
QCoro::Task<OrderResult> OrderService::replaceBybitSpotOpenOrderGroupByAccountKey(
    Value account, QString accountKey, Value row, QString symbol, std::optional<double> orderPriceArg,
    std::optional<double> takeProfitArg, std::optional<double> stopLossArg) {
  const QString platform = trimmedText(account, "platform");
  symbol = symbol.trimmed().toUpper();
  if (symbol.isEmpty()) co_return refusal("missing_trading_pair", platform, "bybit-spot-symbol-empty");
  const Value main = resolveBybitSpotMainOrderForModify(accountKey, row, symbol);
  const OrderTypeKind kind = OrderTradeLineRows::resolveTradeLineSpotOpenOrderTypeKindForModify(main);
  const bool stop = isStopKind(kind);
  const bool priced = requiresPrice(kind);
  // This one quantity, read from the main order, sizes the new main order and both legs.
  const double quantity = OrderTradeLineRows::resolveTradeLineSpotOpenOrderRemainingQtyForModify(main);
  if (!isPositive(quantity)) {
    co_return refusal("invalid_remaining_qty_cannot_modify_tpsl", platform, "bybit-spot-open-order-qty-invalid");
  }
  const QString side = trimmedText(main, "side").toUpper();
  if (side != QLatin1String("BUY") && side != QLatin1String("SELL")) {
    co_return refusal("missing_account_symbol_or_side_cannot_modify_tpsl", platform,
                      "bybit-spot-open-order-side-invalid");
  }
  double orderPrice = OrderTradeLineRows::resolveTradeLineOpenOrderPriceForModify(main);
  double triggerPrice = OrderTradeLineRows::resolveTradeLineSpotExplicitTriggerPriceForModify(main);
  // For a stop order the price argument moves the trigger, not the order price: a limit stop at
  // price 99 with trigger 100, given 105, is placed at price 99 with trigger 105. For other orders
  // the argument is the order price, and the trigger is cleared so that it plays no part.
  if (stop) {
    if (kind == OrderTypeKind::marketStopLoss) orderPrice = 0;
    if (orderPriceArg) triggerPrice = *orderPriceArg;
  } else {
    if (orderPriceArg) orderPrice = *orderPriceArg;
    triggerPrice = 0;
  }
  // A missing argument keeps the leg price the group had, while an argument of 0 is a price in its
  // own right and drops the leg, since only prices above 0 become legs below.
  const double takeProfit = takeProfitArg ? *takeProfitArg : OrderTradeLineRows::resolveInlineTakeProfitPrice(main);
  const double stopLoss = stopLossArg ? *stopLossArg : OrderTradeLineRows::resolveInlineStopLossPrice(main);
  const Value tifValue = main.value(QStringLiteral("timeInForce"));
  QString timeInForce = tifValue.isNull() ? QStringLiteral("GTC") : OrderRows::text(tifValue).trimmed().toUpper();
  if (timeInForce.isEmpty()) timeInForce = QStringLiteral("GTC");
  const double referencePrice = OrderTradeLineRows::resolveTradeLineOpenOrderReferencePriceForModify(
      main, stop && isPositive(triggerPrice) ? triggerPrice : orderPrice,
      [this](const QString& s) { return lastKlineClose(s); });
  if (priced && !isPositive(orderPrice)) {
    co_return refusal("original_order_price_invalid_cannot_modify_order", platform,
                      "bybit-spot-open-order-price-missing");
  }
  if (stop && !isPositive(triggerPrice)) {
    co_return refusal("original_conditional_order_missing_trigger_price_cannot_modify_order", platform,
                      "bybit-spot-open-order-trigger-missing");
  }
  // A leg price that is no number would be dropped without a word.
  if (!std::isfinite(takeProfit) || !std::isfinite(stopLoss)) {
    // If both prices are unusable, the take profit is the one named.
    co_return refusal(std::isfinite(takeProfit) ? "invalid_stop_loss_price" : "invalid_take_profit_price", platform,
                      "bybit-spot-open-order-tpsl-price-invalid");
  }

  // Made once and shared by all the requests, so that the main order and its legs resolve to one
  // stem later.
  const QString newGroupId = buildNextBybitSpotOpenOrderGroupId();
  const ValueList grouped = OrderRows::groupedOrdersOf(main);
  std::optional<Value> tpSource;
  std::optional<Value> slSource;
  // Keeps the first leg of each kind. These old orders lend only their filter and trigger
  // direction to the new legs; price and quantity come from above.
  for (const Value& member : grouped) {
    if (!tpSource && isBybitSpotTpLeg(member)) tpSource = member;
    if (!slSource && isBybitSpotSlLeg(member)) slSource = member;
  }

  OrderRequest mainRequest;
  mainRequest.platform = platform;
  mainRequest.symbol = symbol;
  mainRequest.marketType = OrderMarketType::spot;
  mainRequest.side = side == QLatin1String("SELL") ? OrderSide::sell : OrderSide::buy;
  mainRequest.type = kind;
  mainRequest.quantity = quantity;
  mainRequest.quantityUnit = OrderQuantityUnit::base;
  // The fields are set only for the kinds that use them: a market stop has a trigger but no price
  // or time in force, and a plain limit order has a price but no trigger.
  if (stop && isPositive(referencePrice)) mainRequest.referencePrice = referencePrice;
  if (priced) mainRequest.price = orderPrice;
  if (stop) mainRequest.triggerPrice = triggerPrice;
  if (priced) mainRequest.timeInForce = timeInForce;
  mainRequest.clientOrderId = newGroupId + QStringLiteral("_main");
  Value mainExtra = Value::map();
  if (stop) {
    const QString filter = resolveBybitSpotOrderFilterForModify(main);
    if (!filter.isEmpty()) put(mainExtra, "bybitSpotOrderFilter", filter);
    // A direction of 0 means unknown and is left out instead of being sent as a value.
    if (const int direction = directionFor(main, referencePrice, triggerPrice); direction != 0) {
      put(mainExtra, "bybitTriggerDirection", direction);
    }
  }
  mainRequest.extra = mainExtra;

  // Both legs are sent as marketStopLoss, the take profit too; the trigger price, the direction
  // and the ending of the client id tell them apart. Each takes the side opposite to the main
  // order, so a buy gets sell legs.
  const auto legRequest = [&](bool isTakeProfit, double price, const std::optional<Value>& source) {
    OrderRequest leg;
    leg.platform = platform;
    leg.symbol = symbol;
    leg.marketType = OrderMarketType::spot;
    leg.side = mainRequest.side == OrderSide::sell ? OrderSide::buy : OrderSide::sell;
    leg.type = OrderTypeKind::marketStopLoss;
    leg.quantity = quantity;
    leg.quantityUnit = OrderQuantityUnit::base;
    if (isPositive(referencePrice)) leg.referencePrice = referencePrice;
    leg.triggerPrice = price;
    leg.clientOrderId = newGroupId + (isTakeProfit ? QStringLiteral("_tp") : QStringLiteral("_sl"));
    Value extra = Value::map();
    put(extra, "bybitSpotOrderFilter",
        source ? resolveBybitSpotOrderFilterForModify(*source) : QStringLiteral("StopOrder"));
    if (const int direction = directionFor(source.value_or(Value()), referencePrice, price); direction != 0) {
      put(extra, "bybitTriggerDirection", direction);
    }
    leg.extra = extra;
    return leg;
  };
  // The flag is true for the take profit, which comes first and is therefore checked and placed
  // before the stop loss.
  std::vector<std::pair<bool, OrderRequest>> legs;
  if (takeProfit > 0) legs.emplace_back(true, legRequest(true, takeProfit, tpSource));
  if (stopLoss > 0) legs.emplace_back(false, legRequest(false, stopLoss, slSource));

  // Every check the road would make runs before the cancel: once the group
  // is gone, only the exchange can refuse the new one.
  const OrderAccount orderAccount = toOrderAccount(accountKey, account);
  {
    // The check is given a copy, so whatever it changes there does not reach the request that is
    // submitted later. The legs are handled the same way.
    OrderRequest checked = mainRequest;
    if (std::optional<OrderResult> refused = prepareOrderRequest(orderAccount, checked)) co_return std::move(*refused);
    for (const auto& [isTakeProfit, leg] : legs) {
      OrderRequest checkedLeg = leg;
      if (std::optional<OrderResult> refused = prepareOrderRequest(orderAccount, checkedLeg)) {
        co_return std::move(*refused);
      }
    }
  }

  debugPrint(QStringLiteral("[TradeLine][modify][bybit-spot-group-replace][start] accountKey=") + accountKey +
             QStringLiteral(" symbol=") + symbol + QStringLiteral(" type=") + name(kind) +
             QStringLiteral(" oldGroupId=") + trimmedText(main, "groupKey") + QStringLiteral(" newGroupId=") +
             newGroupId + QStringLiteral(" price=") + num::formatDouble(orderPrice) + QStringLiteral(" trigger=") +
             num::formatDouble(triggerPrice) + QStringLiteral(" tp=") + num::formatDouble(takeProfit) +
             QStringLiteral(" sl=") + num::formatDouble(stopLoss) + QStringLiteral(" members=") +
             QString::number(grouped.size()));

  // The three flags go on the cancel row and again on every member, so that each order of the
  // group carries them when it is cancelled.
  Value cancelRow = main.shallowCopy();
  put(cancelRow, "platform", platform);
  put(cancelRow, "symbol", symbol);
  put(cancelRow, "suppressTradeLineCancelOverride", true);
  put(cancelRow, "suppressSpotSnapshotRefresh", true);
  // The exchange's word on every cancel: a lost answer is settled by a
  // query of the order before anything new is placed.
  put(cancelRow, "strictCancelVerify", true);
  ValueList cancelMembers;
  for (const Value& member : grouped) {
    Value copy = member.shallowCopy();
    put(copy, "suppressTradeLineCancelOverride", true);
    put(copy, "suppressSpotSnapshotRefresh", true);
    put(copy, "strictCancelVerify", true);
    cancelMembers.push_back(copy);
  }
  put(cancelRow, "groupedOrders", Value(cancelMembers));
  // The service can be destroyed while the coroutine is suspended. The guard is therefore tested
  // after each co_await, before any member of the service is touched.
  const LifetimeGuard guard = lifetime_.guard();
  QCoro::Task<OrderResult> cancelling = cancelSpotOrderByAccountKey(accountKey, cancelRow);
  const OrderResult cancel = co_await std::move(cancelling);
  if (!guard) co_return cancelOutcomeAfterClose(cancel, platform);
  // A cancel that did not succeed ends the replacement here. Placing the new group anyway could
  // leave the old and the new orders standing side by side.
  if (!cancel.success) {
    debugPrint(QStringLiteral("[TradeLine][modify][bybit-spot-group-replace][cancel] success=false message=") +
               cancel.message.value_or(QString()));
    co_return cancel;
  }

  // Judged by the old group, not by the arguments: what counts is whether protection has just been
  // cancelled. The main row already has its legs' prices filled in, so a group protected only by
  // separate leg orders counts too.
  const bool hadProtection = OrderTradeLineRows::resolveInlineTakeProfitPrice(main) > 0 ||
                             OrderTradeLineRows::resolveInlineStopLossPrice(main) > 0;
  QCoro::Task<OrderResult> placing = submitOrder(orderAccount, mainRequest);
  const OrderResult submit = co_await std::move(placing);
  if (!guard) co_return submit;
  debugPrint(QStringLiteral("[TradeLine][modify][bybit-spot-group-replace][main] success=") +
             (submit.success ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(" requestId=") +
             submit.requestId + QStringLiteral(" message=") + submit.message.value_or(QString()));
  if (!submit.success) {
    // The group is gone and nothing replaced it: said so, and the lists
    // show what the exchange holds.
    co_return cancelledGroupNotReplaced(accountKey, false, submit, hadProtection);
  }
  // Legs go out only once the main order has been accepted, since they are sized and sided to
  // close it.
  for (const auto& [isTakeProfit, leg] : legs) {
    QCoro::Task<OrderResult> legPlacing = submitOrder(orderAccount, leg);
    const OrderResult placed = co_await std::move(legPlacing);
    if (!guard) co_return placed;
    if (placed.success) continue;
    // The main order stands without this leg: reported, never silent.
    const QString reason = placed.message.value_or(QString()).trimmed();
    const QString message =
        tr(QStringLiteral("order_group_leg_not_placed_reason"),
           {{QStringLiteral("leg"), tr(isTakeProfit ? QStringLiteral("take_profit") : QStringLiteral("stop_loss"))},
            {QStringLiteral("reason"), reason.isEmpty() ? tr(QStringLiteral("please_retry_later")) : reason}});
    debugPrint(QStringLiteral("[TradeLine][modify][bybit-spot-group-replace][leg-failed] accountKey=") + accountKey +
               QStringLiteral(" symbol=") + symbol + QStringLiteral(" leg=") +
               (isTakeProfit ? QStringLiteral("tp") : QStringLiteral("sl")) + QStringLiteral(" code=") +
               placed.requestId);
    // The main order was placed but no local row has been written on this path, so the refresh is
    // what brings it into the list.
    if (hooks_.refreshSpotOrdersAfterCancel) hooks_.refreshSpotOrdersAfterCancel(orderAccount);
    co_return OrderResult::fail(message, placed.platform, placed.requestId, placed.raw);
  }

  // The price the user moved: the trigger for a stop order, the order price otherwise. The same
  // value is returned to the caller as __localNewPrice.
  const double cuePrice = stop && isPositive(triggerPrice) ? triggerPrice : orderPrice;
  if (isPositive(cuePrice)) rememberRecentAmendedOpenOrderPrice(accountKey, main, cuePrice);
  // A cue is kept only for a leg price the caller passed in, not for one carried over from the old
  // group.
  if (takeProfitArg && takeProfit > 0) rememberPendingOrderTpSlCue(accountKey, true, main, takeProfit);
  if (stopLossArg && stopLoss > 0) rememberPendingOrderTpSlCue(accountKey, false, main, stopLoss);
  const Value newRow = buildBybitSpotOptimisticOpenOrder(accountKey, newGroupId, submit, kind, main, orderPrice,
                                                         quantity, stopLoss, takeProfit, triggerPrice);
  latestWsOpenOrderAtMs_.insert(accountKey, clock().nowMs());
  clearRecentSuppressedOpenOrder(accountKey, newRow);
  wsUpsertOrderByAccount(spotOpenOrders, accountKey, newRow);
  if (hooks_.refreshSpotOrdersAfterCancel) hooks_.refreshSpotOrdersAfterCancel(orderAccount);
  // When the answer has no map body, a fresh map is used so that __localNewPrice still has
  // somewhere to go.
  Value raw = submit.raw && submit.raw->isMap() ? submit.raw->shallowCopy() : Value::map();
  if (isPositive(cuePrice)) put(raw, "__localNewPrice", cuePrice);
  co_return OrderResult::ok(platform, raw, submit.requestId);
}

// Takes the general report for an order that was cancelled but not replaced, and swaps only its
// message when the old group had a take profit or stop loss, so the user learns that the
// protection is gone as well. A refusal without a reason gets the retry text in its place.
OrderResult OrderService::cancelledGroupNotReplaced(const QString& accountKey, bool isFutures,
                                                    const OrderResult& refused, bool hadProtection) {
  OrderResult reported = cancelledNotReplaced(accountKey, isFutures, refused);
  if (!hadProtection) return reported;
  const QString reason = refused.message.value_or(QString()).trimmed();
  reported.message = tr(QStringLiteral("order_with_tpsl_cancelled_not_replaced_reason"),
                        {{QStringLiteral("reason"), reason.isEmpty() ? tr(QStringLiteral("please_retry_later")) : reason}});
  return reported;
}

}  // namespace kw
