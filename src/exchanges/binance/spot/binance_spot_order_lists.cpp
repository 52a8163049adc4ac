/*
 * Plans and submits spot order lists, in which a working limit order is followed by one or two
 * pending exit orders, and builds the open-order row shown before the exchange reports it.
 * Submission fixes one group id, plans a draft to refuse bad input early, syncs the clock, plans
 * again with the real timestamp and sends that plan's parameters. The planner does no network work
 * and reports a refusal through its failure text, which must be tested before its parameters are
 * used. Separately, the row builder merges a request with its answer, and the adapter passes the
 * row to its own sink or to the installed user-stream port.
 */
#include "exchanges/binance/spot/binance_spot_order_lists.h"

#include "common/i18n/translation.h"
#include "exchanges/binance/binance_service.h"
#include "exchanges/binance/binance_value_readers.h"
#include "exchanges/binance/market/binance_spot_symbol_rules.h"
#include "exchanges/binance/market/binance_step_rounding.h"
#include "exchanges/binance/signing/binance_time_sync.h"
#include "exchanges/binance/spot/binance_spot_order_adapter.h"
#include "exchanges/binance/spot/binance_spot_order_list_legs.h"
#include "exchanges/shared/client_id_fit.h"
#include "foundation/diagnostics.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "services/platform/user_stream_order_port.h"

#include <algorithm>
#include <cmath>

namespace kw::binance {

namespace {

const QString kTp = QStringLiteral("tp");
const QString kSl = QStringLiteral("sl");

QString text(const Value& value) { return valueText(value).trimmed(); }

QString listKind(const OrderRequest& request) {
  return text(request.extra.value(QStringLiteral("binanceSpotOrderListType"))).toUpper();
}

QString sideText(OrderSide side) { return side == OrderSide::buy ? QStringLiteral("BUY") : QStringLiteral("SELL"); }

// An empty map becomes null, which lets resultMap move on to the next candidate.
Value nonEmptyMap(const Value& value) { return value.isMap() && value.size() > 0 ? value : Value(); }

// Unwraps the answer: a filled "result", else a filled "data", else the answer itself. With an
// empty "result" and a "data" holding an orderId, the "data" map is used. An answer that is no map
// gives an empty one, so later lookups find nothing.
Value resultMap(const Value& answer) {
  if (const Value result = nonEmptyMap(answer.value(QStringLiteral("result"))); !result.isNull()) return result;
  if (const Value data = nonEmptyMap(answer.value(QStringLiteral("data"))); !data.isNull()) return data;
  return answer.isMap() ? answer : Value::map();
}

ValueList mapList(const Value& map, const QString& key) {
  ValueList out;
  for (const Value& item : map.get(key).asList()) {
    if (item.isMap() && item.size() > 0) out.push_back(item);
  }
  return out;
}

bool isStopLikeType(const QString& type) {
  const QString upper = type.trimmed().toUpper();
  return upper.contains(QLatin1String("STOP")) || upper.contains(QLatin1String("TAKE_PROFIT"));
}

// Binance reports -1 for an order that belongs to no list. The same ids are rejected in
// spotOrderListGroupKey, and the two tests must agree or a row could be marked grouped under an id
// its key does not use.
bool isRealListId(const QString& id) {
  return !id.isEmpty() && id != QLatin1String("-1") && id != QLatin1String("0");
}

QString firstNonEmpty(std::initializer_list<QString> texts) {
  for (const QString& candidate : texts) {
    if (!candidate.isEmpty()) return candidate;
  }
  return {};
}

// Picks the report that stands for the whole list: the one whose client id ends in "main", else
// the first that is not stop-like, else the first. The "orders" entries serve only when there are
// no reports, and an empty map is the answer when both are empty.
Value primaryReport(const ValueList& reports, const ValueList& orders) {
  for (const Value& report : reports) {
    if (text(report.value(QStringLiteral("clientOrderId"))).toLower().endsWith(QLatin1String("main"))) return report;
  }
  for (const Value& report : reports) {
    if (!isStopLikeType(text(report.value(QStringLiteral("type"))))) return report;
  }
  if (!reports.empty()) return reports.front();
  if (!orders.empty()) return orders.front();
  return Value::map();
}

// A list is labelled as a limit order because its working order is one; its exit legs do not
// change the label.
QString typeLabel(const OrderRequest& request, const QString& type) {
  if (shouldUseSpotOrderListRest(request)) return tr(QStringLiteral("limit_label"));
  const double tp = request.attachedTpSlPrice(true).value_or(0.0);
  const double sl = request.attachedTpSlPrice(false).value_or(0.0);
  const QString upper = type.toUpper();
  // A plain limit or market order is labelled by its own type, whatever
  // prices came with it: only a stop-like order is a TP/SL order.
  if ((tp > 0 || sl > 0) && isStopLikeType(upper)) {
    return tr(upper.endsWith(QLatin1String("_LIMIT")) ? QStringLiteral("limit_take_profit_stop_loss_label")
                                                      : QStringLiteral("market_take_profit_stop_loss_label"));
  }
  return resolveSpotOrderTypeLabel(Value(upper));
}

}  // namespace

// The kind is trimmed and upper-cased first, so "otoco" qualifies. Other kinds, OCO among them, do
// not take this route.
bool shouldUseSpotOrderListRest(const OrderRequest& request) {
  if (request.marketType != OrderMarketType::spot || request.type != OrderTypeKind::limit) return false;
  const QString kind = listKind(request);
  return kind == QLatin1String("OTO") || kind == QLatin1String("OTOCO");
}

QString normalizeSpotId(const QString& id, const QString& emptyPrefix, int maxLength) {
  // Binance's newClientOrderId: ^[.A-Z:/a-z0-9_-]{1,36}$.
  const QString fitted = exchange_shared::fitClientId(id, {maxLength, ".:/_-"});
  // When nothing usable is left of the id, the prefix and the current milliseconds replace it.
  // That text is not fitted again, so the prefix must be short: "bsl" and 13 digits make 16
  // characters.
  return fitted.isEmpty() ? emptyPrefix + QString::number(clock().nowMs()) : fitted;
}

// The limit of 31 leaves room for the longest suffixes, "_main" and "_list": 31 + 5 = 36, the most
// Binance accepts.
QString normalizeSpotOrderListGroupId(const QString& id) { return normalizeSpotId(id, QStringLiteral("bsl"), 31); }

// The type follows from where the trigger lies, since the exit trades against the working side.
// For a buy at 100, a trigger of 110 gives TAKE_PROFIT and 95 gives STOP_LOSS; for a sell at 100
// it is the reverse. A trigger equal to the working price counts as STOP_LOSS.
BinanceSpotPendingOrderLeg buildSpotPendingOrderLeg(const QString& suffix, OrderSide workingSide, double stopPrice,
                                                    double workingPrice) {
  const bool takeProfit = workingSide == OrderSide::buy ? stopPrice > workingPrice : stopPrice < workingPrice;
  return {takeProfit ? QStringLiteral("TAKE_PROFIT") : QStringLiteral("STOP_LOSS"), stopPrice, suffix};
}

// Absent, zero, negative and NaN prices all come back as no price; the negated comparison is what
// catches NaN. The test is repeated after rounding, because a tiny price can end at 0 on the price
// step.
std::optional<double> positivePrice(std::optional<double> value, const std::optional<BinanceSpotSymbolMeta>& meta) {
  if (!value || !(*value > 0)) return std::nullopt;
  const std::optional<BinanceOrderNumber> quantized = BinanceSpotSymbolRules::quantizePrice(meta, value);
  if (!quantized || !(quantized->value > 0)) return std::nullopt;
  return quantized->value;
}

// An id given in the extras wins over the client order id, and one given but blank leads to a
// generated id, not to the client order id. The generated id depends on the clock, so a submission
// must resolve it once and reuse it for every plan.
QString resolveSpotOrderListGroupId(const OrderRequest& request) {
  const Value given = request.extra.value(QStringLiteral("binanceSpotOrderListGroupId"));
  QString group = given.isNull() ? request.clientOrderId.value_or(QString()).trimmed() : text(given);
  // The prefix has 27 characters and the time 13, which is over the limit of 31, so this id too
  // must go through the fitting below.
  if (group.isEmpty()) group = QStringLiteral("jv_binance_spot_order_list_") + QString::number(clock().nowMs());
  return normalizeSpotOrderListGroupId(group);
}

// Everything but the timestamp depends only on the request, the symbol rules and the group id, so
// two calls with the same ones agree on success or failure. The group id is expected to be
// normalized already, because suffixes are added to it without a length check.
SpotOrderListPlan planSpotOrderList(const OrderRequest& request, const std::optional<BinanceSpotSymbolMeta>& meta,
                                    const QString& groupId, qint64 timestampMs) {
  SpotOrderListPlan plan;
  // Set before the checks so that a failed plan still carries the request as it was given.
  plan.request = request;
  const auto working = BinanceSpotSymbolRules::quantizePrice(meta, request.price);
  if (!working || !(working->value > 0)) {
    plan.failure = tr(QStringLiteral("binance_order_list_working_price_invalid"));
    return plan;
  }
  // A quote amount is divided by the rounded working price, the one that is sent: 500 quote at 100
  // becomes 5 base. The quantity step is applied afterwards.
  const double baseQuantity = request.quantityUnit == OrderQuantityUnit::base ? request.quantity
                                                                              : request.quantity / working->value;
  const auto quantity = BinanceSpotSymbolRules::quantizeQuantity(meta, request, baseQuantity);
  if (!quantity || !(quantity->value > 0)) {
    plan.failure = tr(QStringLiteral("binance_order_list_quantity_invalid"));
    return plan;
  }
  const Value& extra = request.extra;
  const std::optional<double> givenTp = request.attachedTpSlPrice(true);
  const std::optional<double> givenSl = request.attachedTpSlPrice(false);
  // This has to run before positivePrice, which turns NaN into an absent price and would hide it.
  for (const std::optional<double>& given : {givenTp, givenSl}) {
    // An unreadable leg price would otherwise drop the leg silently.
    if (given && !std::isfinite(*given)) {
      plan.failure = tr(QStringLiteral("binance_order_number_not_finite"));
      return plan;
    }
  }
  const std::optional<double> tp = positivePrice(givenTp, meta);
  const std::optional<double> sl = positivePrice(givenSl, meta);
  // Both prices always go as OTOCO: an OTO would carry one and drop the other.
  plan.kind = tp && sl ? QStringLiteral("OTOCO") : listKind(request);
  // Judged on the rounded prices, so a leg that rounded to 0 counts as missing here.
  if (plan.kind == QLatin1String("OTOCO") && !(tp && sl)) {
    plan.failure = tr(QStringLiteral("binance_otoco_needs_both_prices"));
    return plan;
  }
  // Past this point an OTOCO has both legs and an OTO exactly one. The indexing of legs further
  // down relies on that.
  if (!tp && !sl) {
    plan.failure = tr(QStringLiteral("binance_oto_needs_one_price"));
    return plan;
  }
  std::vector<BinanceSpotPendingOrderLeg> legs;
  for (const auto& [price, suffix] : {std::pair{tp, kTp}, std::pair{sl, kSl}}) {
    if (!price) continue;
    // The leg type is worked out from the price alone and then compared with what the caller
    // meant. A buy at 100 with a take-profit of 95 yields STOP_LOSS and is refused, as is a
    // take-profit equal to the entry.
    legs.push_back(buildSpotPendingOrderLeg(suffix, request.side, *price, working->value));
    // A take-profit beyond the entry would sit as a stop-loss: refused, never turned.
    const bool wanted = legs.back().type == (suffix == kTp ? QLatin1String("TAKE_PROFIT") : QLatin1String("STOP_LOSS"));
    if (!wanted) {
      plan.failure = tr(suffix == kTp ? QStringLiteral("binance_order_list_take_profit_wrong_side")
                                      : QStringLiteral("binance_order_list_stop_loss_wrong_side"),
                        {{QStringLiteral("price"), fmtNum(*price)}, {QStringLiteral("workingPrice"), working->text}});
      return plan;
    }
  }

  const QString& g = groupId;

  ValueMap& p = plan.params;
  p[QStringLiteral("symbol")] = Value(request.symbol);
  // The ids of a list are the group id with "_list", "_main", "_tp" or "_sl". The "_main" ending
  // is also how the working order is recognised later, in primaryReport and in
  // resolveSpotOrderListMainOrder.
  p[QStringLiteral("listClientOrderId")] = Value(g + QStringLiteral("_list"));
  p[QStringLiteral("newOrderRespType")] = Value(QStringLiteral("RESULT"));
  p[QStringLiteral("workingType")] = Value(QStringLiteral("LIMIT"));
  p[QStringLiteral("workingSide")] = Value(sideText(request.side));
  p[QStringLiteral("workingClientOrderId")] = Value(g + QStringLiteral("_main"));
  p[QStringLiteral("workingPrice")] = Value(working->text);
  p[QStringLiteral("workingQuantity")] = Value(quantity->text);
  const QString tif = request.timeInForce.value_or(QString()).trimmed();
  p[QStringLiteral("workingTimeInForce")] = Value(tif.isEmpty() ? QStringLiteral("GTC") : tif);
  // The draft plan has 0 here; only the plan made after the clock sync is sent.
  p[QStringLiteral("timestamp")] = Value(timestampMs);
  // In milliseconds, the widest window Binance accepts.
  p[QStringLiteral("recvWindow")] = Value(60000);
  // Exit legs trade against the working order, and for its full quantity.
  const QString pendingSide = sideText(request.side == OrderSide::buy ? OrderSide::sell : OrderSide::buy);
  if (plan.kind == QLatin1String("OTOCO")) {
    // The higher trigger must be the "Above" leg, whichever type it is. A buy at 100 with 110 and
    // 95 gives TAKE_PROFIT above and STOP_LOSS below; a sell at 100 with 90 and 105 gives
    // STOP_LOSS above and TAKE_PROFIT below.
    std::stable_sort(legs.begin(), legs.end(), [](const auto& a, const auto& b) { return a.stopPrice > b.stopPrice; });
    p[QStringLiteral("pendingSide")] = Value(pendingSide);
    p[QStringLiteral("pendingQuantity")] = Value(quantity->text);
    for (const auto& [leg, position] : {std::pair{legs[0], "Above"}, std::pair{legs[1], "Below"}}) {
      // Builds names such as pendingAboveType and pendingBelowStopPrice. An OTO has a single
      // pending leg, so its names carry no position.
      const QString prefix = QStringLiteral("pending") + QLatin1String(position);
      p[prefix + QStringLiteral("Type")] = Value(leg.type);
      p[prefix + QStringLiteral("ClientOrderId")] = Value(g + u'_' + leg.idSuffix);
      p[prefix + QStringLiteral("StopPrice")] = Value(fmtNum(leg.stopPrice));
    }
  } else {
    const BinanceSpotPendingOrderLeg& leg = legs.front();
    p[QStringLiteral("pendingType")] = Value(leg.type);
    p[QStringLiteral("pendingSide")] = Value(pendingSide);
    p[QStringLiteral("pendingClientOrderId")] = Value(g + u'_' + leg.idSuffix);
    p[QStringLiteral("pendingQuantity")] = Value(quantity->text);
    p[QStringLiteral("pendingStopPrice")] = Value(fmtNum(leg.stopPrice));
  }

  // The row shows what was sent: base quantity, rounded prices, the legs kept
  // under the one spelling, the other gone so it cannot show instead.
  Value rowExtra = extra.shallowCopy();
  // The planned kind is stored, not the requested one, since an OTO with both prices was turned
  // into an OTOCO.
  rowExtra.insert(QStringLiteral("binanceSpotOrderListType"), Value(plan.kind));
  // A missing price is written as null so that it replaces any value the caller's extras held
  // under this key.
  rowExtra.insert(QStringLiteral("tp_trigger_price"), tp ? Value(*tp) : Value());
  rowExtra.insert(QStringLiteral("sl_trigger_price"), sl ? Value(*sl) : Value());
  rowExtra.remove(QStringLiteral("tpTriggerPrice"));
  rowExtra.remove(QStringLiteral("slTriggerPrice"));
  // The unit changes together with the quantity. Left at quote, the 5 base of the example above
  // would be divided by the price a second time.
  plan.request = request.copyWith({.quantity = quantity->value,
                                   .quantityUnit = OrderQuantityUnit::base,
                                   .referencePrice = working->value,
                                   .price = working->value,
                                   .extra = rowExtra});
  return plan;
}

// Builds the row from the request, with ids, time and, if needed, the trigger taken from the
// answer. An empty map means the order has nothing to be identified by, and the caller must then
// show no row.
Value buildBinanceSpotOptimisticOpenOrder(const QString& accountKey, const OrderRequest& request, const Value& answer) {
  const Value map = resultMap(answer);
  const ValueList reports = mapList(map, QStringLiteral("orderReports"));
  const ValueList orders = mapList(map, QStringLiteral("orders"));
  const Value primary = primaryReport(reports, orders);
  const QString type = BinanceSpotOrderAdapter::resolveSpotOrderType(request);
  const bool stopLike = isStopLikeType(type);
  const bool limitVariant = type.trimmed().toUpper().endsWith(QLatin1String("_LIMIT"));
  const QString answerListId = text(map.value(QStringLiteral("orderListId")));
  // One sign of a list is enough: the request's kind, order reports, a real list id or a list
  // client id. This way a list is recognised even when its answer is sparse.
  const bool grouped = shouldUseSpotOrderListRest(request) || !reports.empty() || isRealListId(answerListId) ||
                       !text(map.value(QStringLiteral("listClientOrderId"))).isEmpty();

  // A list answer keeps order ids inside its reports, a single order's answer at the top level, so
  // the primary report is asked first.
  const QString orderId = firstNonEmpty({text(primary.value(QStringLiteral("orderId"))),
                                         text(map.value(QStringLiteral("orderId")))});
  const QString clientOrderId = firstNonEmpty({text(primary.value(QStringLiteral("clientOrderId"))),
                                               text(map.value(QStringLiteral("clientOrderId"))),
                                               request.clientOrderId.value_or(QString()).trimmed()});
  const QString listId = isRealListId(answerListId) ? answerListId : QString();
  const QString listClientId = firstNonEmpty({text(map.value(QStringLiteral("listClientOrderId"))),
                                              text(primary.value(QStringLiteral("listClientOrderId")))});
  // A trade line's own key is kept exactly, blanks included.
  QString groupKey = valueText(request.extra.value(QStringLiteral("preserveTradeLineGroupKey")));
  // Only a key made up entirely of blanks is dropped; the trimmed text is used for the test and
  // not stored.
  if (groupKey.trimmed().isEmpty()) groupKey.clear();
  if (groupKey.isEmpty() && grouped) groupKey = spotOrderListGroupKey(listId, listClientId);
  // A single order is keyed by its bare client id or order id. Without the list prefix, the
  // collapse of open orders leaves it ungrouped.
  if (groupKey.isEmpty()) groupKey = clientOrderId.isEmpty() ? orderId : clientOrderId;
  if (orderId.isEmpty() && clientOrderId.isEmpty() && groupKey.isEmpty()) return Value::map();

  // A stop-like order without the _LIMIT ending executes at market, so its row shows price 0 even
  // if the request named one. STOP_LOSS_LIMIT keeps its price.
  const double orderPrice = stopLike && !limitVariant ? 0.0 : request.price.value_or(0.0);
  double trigger = request.triggerPrice.value_or(0.0);
  // A trigger in the request wins, even one of 0. The answer's stopPrice is read only when the
  // request has none, from the primary report before the top level.
  if (!request.triggerPrice) {
    trigger = toDouble(primary.value(QStringLiteral("stopPrice")))
                  .value_or(toDouble(map.value(QStringLiteral("stopPrice"))).value_or(0.0));
  }
  // Used only to convert between quote and base amounts and never stored in the row. An order for
  // 500 quote with no price and a trigger of 250 shows 2 base.
  const double effective = orderPrice > 0 ? orderPrice : trigger > 0 ? trigger : request.referencePrice.value_or(0.0);
  const bool quoteUnit = request.quantityUnit == OrderQuantityUnit::quote;
  const double baseQty = quoteUnit && effective > 0 ? request.quantity / effective : request.quantity;
  const double quoteQty = quoteUnit ? request.quantity : (baseQty > 0 && effective > 0 ? baseQty * effective : 0.0);
  // Only an order list sends take-profit and stop-loss legs; a single spot
  // order carries none, whatever prices came with the request.
  const bool sentLegs = shouldUseSpotOrderListRest(request);
  const double tp = sentLegs ? request.attachedTpSlPrice(true).value_or(0.0) : 0.0;
  const double sl = sentLegs ? request.attachedTpSlPrice(false).value_or(0.0) : 0.0;
  const qint64 now = clock().nowMs();
  qint64 time = toInt(map.value(QStringLiteral("transactTime"))).value_or(0);
  // An order list answers with "transactionTime".
  if (time <= 0) time = toInt(map.value(QStringLiteral("transactionTime"))).value_or(0);
  // The local clock fills in when the answer holds no usable time, so the row can still be sorted
  // among the others.
  if (time <= 0) time = now;

  ValueMap row;
  // Writes one value under several keys, so that each spelling of a field reads the same.
  const auto put = [&row](std::initializer_list<const char*> keys, const Value& value) {
    for (const char* key : keys) row[QString::fromLatin1(key)] = value;
  };
  put({"accountKey"}, accountKey.trimmed());
  put({"platform"}, QStringLiteral("Binance"));
  put({"symbol", "rawSymbol"}, request.symbol);
  put({"side"}, sideText(request.side));
  put({"type"}, type);
  put({"typeLabel"}, typeLabel(request, type));
  put({"price", "orderPrice", "orderPx", "ordPx", "px"}, orderPrice);
  put({"avgPrice", "avgPx", "entryPrice"}, 0.0);
  put({"qty", "baseQty"}, baseQty);
  put({"inputQuantity"}, request.quantity);
  put({"quantityUnit"}, quoteUnit ? QStringLiteral("quote") : QStringLiteral("base"));
  put({"executedQty", "filledQty", "quoteExecutedQty"}, 0.0);
  put({"quoteQty"}, quoteQty);
  put({"stopPrice", "triggerPrice", "explicitTriggerPrice"}, trigger);
  put({"takeProfitPrice", "tp"}, tp);
  put({"stopLossPrice", "sl"}, sl);
  put({"status"}, QStringLiteral("NEW"));
  put({"statusLabel"}, tr(stopLike ? QStringLiteral("waiting_trigger_label") : QStringLiteral("new_label")));
  put({"time", "updateTime"}, time);
  put({"timeInForce"}, request.timeInForce.value_or(QStringLiteral("GTC")));
  const std::pair<const char*, QString> ids[] = {{"orderId", orderId},
                                                 {"clientOrderId", clientOrderId},
                                                 {"orderListId", listId},
                                                 {"listClientOrderId", listClientId},
                                                 {"groupKey", groupKey}};
  // Empty ids are left out, so a lookup finds no entry instead of an empty text.
  for (const auto& [key, id] : ids) {
    if (!id.isEmpty()) put({key}, id);
  }
  if (grouped) {
    // Full reports are preferred over the shorter "orders" entries. The count can be 0 when the
    // answer named a list but none of its orders.
    const ValueList& members = reports.empty() ? orders : reports;
    put({"isGrouped", "binanceSpotOrderList"}, true);
    put({"groupedOrderCount"}, qint64(members.size()));
    put({"groupedOrders"}, Value(members));
  }
  put({"isPlan", "isAlgo"}, stopLike);
  put({"__localOptimisticSubmit"}, true);
  // The local clock at submission, kept apart from "time", which may come from the exchange.
  put({"__localOptimisticSubmitAt"}, now);
  return Value(std::move(row));
}

}  // namespace kw::binance

namespace kw {

// Setting an empty sink brings back the route through the installed user-stream port.
void BinanceSpotOrderAdapter::setOptimisticRowSink(OptimisticRowSink sink) { optimisticRowSink_ = std::move(sink); }

void BinanceSpotOrderAdapter::registerOptimisticSpotOpenOrderIfPossible(const OrderAccount& account,
                                                                         const OrderRequest& request,
                                                                         const Value& answer) {
  // Market orders do not rest on the book, so they get no open-order row.
  if (request.marketType != OrderMarketType::spot || request.type == OrderTypeKind::market) return;
  if (request.extra.value(QStringLiteral("skipOptimisticOpenOrderSubmit")) == Value(true)) return;
  const QString accountKey = account.accountKey.trimmed();
  if (accountKey.isEmpty()) return;
  // A local copy lets the fallback below be filled in without changing the adapter's own sink.
  OptimisticRowSink sink = optimisticRowSink_;
  if (!sink) {
    // With neither a sink nor an installed port the row has nowhere to go, and the answer is left
    // unregistered. The raw pointer is captured only for the call at the end of this method.
    UserStreamOrderPort* service = UserStreamOrderPort::installed();
    if (!service) return;
    sink = [service](const QString& key, const Value& row) { service->apply(UpsertOptimisticSpotOpenOrder{key, row}); };
  }
  const Value row = binance::buildBinanceSpotOptimisticOpenOrder(accountKey, request, answer);
  if (row.size() == 0) return;
  const auto field = [&row](const char* key) { return binance::valueText(row.value(QString::fromLatin1(key))); };
  debugPrint(QStringLiteral("[Binance][Spot][open-order][optimistic-submit-upsert] accountKey=") + accountKey +
             QStringLiteral(" symbol=") + field("symbol") + QStringLiteral(" type=") + field("type") +
             QStringLiteral(" orderId=") + field("orderId") + QStringLiteral(" clientOrderId=") +
             field("clientOrderId") + QStringLiteral(" trigger=") + field("triggerPrice"));
  sink(accountKey, row);
}

// The account and request are taken by value because the coroutine still reads them after its
// suspensions, when a caller's own objects may be gone.
QCoro::Task<OrderResult> BinanceSpotOrderAdapter::submitSpotOrderListByRest(OrderAccount account,
                                                                           OrderRequest request) {
  const QString requestId = buildRequestId();
  // Resolved once and shared by the refusal check, both plans and the later lookup. A fresh id for
  // each step would break the link between what is sent and what is looked up.
  const QString groupId = binance::resolveSpotOrderListGroupId(request);
  // The working order's id stands for every id of the list: all derive from the group id.
  if (const std::optional<QString> refused =
          refusal(request.copyWith({.clientOrderId = groupId + QStringLiteral("_main")}))) {
    co_return OrderResult::fail(*refused, platform(), requestId);
  }
  const auto meta = rules_.getSymbolMeta(request.symbol);
  // The draft exists for its failure text alone: a bad price or quantity is refused before time is
  // spent on the clock sync.
  if (const binance::SpotOrderListPlan draft = binance::planSpotOrderList(request, meta, groupId, 0);
      !draft.failure.isEmpty()) {
    co_return OrderResult::fail(draft.failure, platform(), requestId);
  }
  // Comes before the second plan because the timestamp is signed, and Binance rejects a request
  // whose time falls outside recvWindow.
  auto ensureSynchronizedTask = BinanceTimeSync::ensureSynchronized(QStringLiteral("spot_http"));
  co_await std::move(ensureSynchronizedTask);
  // The failure is not tested again: request, rules and group id are the same as in the draft, and
  // the timestamp cannot cause a refusal.
  const binance::SpotOrderListPlan plan = binance::planSpotOrderList(
      request, meta, groupId, BinanceTimeSync::currentTimestampMsCached(QStringLiteral("spot_http")));

  const QString tag = QStringLiteral("[Binance][Spot][REST][orderList.") + plan.kind;
  debugPrint(tag + QStringLiteral("][send] requestId=") + requestId + QStringLiteral(" params=") +
             Value(plan.params).debugString());
  // The kind picks the endpoint: OTOCO is posted to /api/v3/orderList/otoco. It comes from the
  // plan, so path and parameters match even after an OTO became an OTOCO.
  const QString path = QStringLiteral("/api/v3/orderList/") + plan.kind.toLower();
  // The list may exist when its answer goes wrong: its working order is
  // looked up (and shown when found), the list never resent.
  const OrderRequest working = plan.request.copyWith({.clientOrderId = groupId + QStringLiteral("_main")});
  // The two requests differ only in the client id: plan.request holds the rounded values under the
  // caller's id, while working carries the "_main" id the exchange knows the order by.
  exchange_shared::OrderWrite write = placementWrite(account, plan.request, working, requestId,
                                                     binance::sentShapeOf(plan.params, QStringLiteral("working")));
  // Account, path and parameters are captured by value, so the closure holds no reference into
  // this coroutine's locals.
  write.send = [account, path, params = plan.params](CallContext context) {
    return BinanceService::to().signedOrderWrite(QStringLiteral("POST"), account.apiKey, account.apiSecret,
                                                 QStringLiteral("spot_http"), path, params, std::move(context));
  };
  // The write is moved away here and must not be used afterwards; the tag and request id stay with
  // this coroutine for the log line below.
  auto writing = exchange_shared::sendOrderWrite(std::move(write));
  OrderResult result = co_await std::move(writing);
  debugPrint(tag + QStringLiteral("][resp] requestId=") + requestId + QStringLiteral(" success=") +
             (result.success ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(" data=") +
             result.raw.value_or(Value()).debugString());
  co_return result;
}

}  // namespace kw
