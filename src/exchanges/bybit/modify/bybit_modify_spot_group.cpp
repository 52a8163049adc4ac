// Bybit spot order groups. An order placed here with a take profit and a
// stop loss can stand on Bybit as up to three orders whose client ids share
// one "jv_spot_tpsl_" group id and end in "_main", "_tp" and "_sl": the
// readers of a group, its main order and the row a new group shows.
#include "common/i18n/translation.h"
#include "exchanges/bybit/modify/bybit_modify_paths.h"
#include "exchanges/bybit/modify/bybit_modify_rows.h"
#include "foundation/diagnostics.h"
#include "foundation/literal_key.h"
#include "foundation/number_format.h"
#include "foundation/scheduler.h"
#include "common/models/order_rows.h"
#include "services/platform/rows/order_trade_line_rows.h"

#include <cmath>

namespace kw {

using namespace bybit_modify;

namespace {

// Group membership is read from ids alone: they are lower-cased, tested against this prefix and
// cut down to a shared stem, so the prefix itself must stay lower case. The main order lookup uses
// that stem to gather the members from the row and the open order list, then picks the main order
// and fills in its leg prices. New group ids start with the same prefix, so the row shown for a
// fresh group is recognised by the same readers.
const QString kGroupPrefix = QStringLiteral("jv_spot_tpsl_");

// Falls back to "rawSymbol" only when "symbol" is blank. The result is upper case because it is
// compared with an upper-cased symbol.
QString symbolOf(const Value& row) {
  const QString symbol = trimmedText(row, "symbol");
  return (symbol.isEmpty() ? trimmedText(row, "rawSymbol") : symbol).toUpper();
}

// Digits come out lowest first, so each one is put in front: 71 gives 'z' (35) and then '1', hence
// "1z". Letters are lower case, which keeps a new id equal to the lower-cased stem later read back
// from it. Zero needs its own return because the loop would leave the text empty.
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

}  // namespace

// Only a null clientOrderId gives way to orderLinkId; one that is present but blank is kept and
// yields an empty id.
QString BybitModifyPaths::resolveBybitSpotGroupedClientOrderId(const Value& row) {
  const Value clientId = row.value(QStringLiteral("clientOrderId"));
  return OrderRows::text(clientId.isNull() ? row.value(QStringLiteral("orderLinkId")) : clientId).trimmed();
}

bool BybitModifyPaths::isBybitSpotTpLeg(const Value& row) {
  return resolveBybitSpotGroupedClientOrderId(row).toLower().endsWith(QLatin1String("_tp"));
}

bool BybitModifyPaths::isBybitSpotSlLeg(const Value& row) {
  return resolveBybitSpotGroupedClientOrderId(row).toLower().endsWith(QLatin1String("_sl"));
}

// Cuts the role ending off an id, so all orders of one group give the same text:
// "JV_SPOT_TPSL_K3_TP" and "jv_spot_tpsl_k3_main" both become "jv_spot_tpsl_k3". The counts 5 and
// 3 are the lengths of the endings and must change with them. An id without the prefix or without
// a known ending gives an empty text, which callers read as "no group".
QString BybitModifyPaths::resolveBybitSpotGroupStem(const QString& id) {
  const QString lower = id.trimmed().toLower();
  if (!lower.startsWith(kGroupPrefix)) return {};
  if (lower.endsWith(QLatin1String("_main"))) return lower.chopped(5);
  if (lower.endsWith(QLatin1String("_tp")) || lower.endsWith(QLatin1String("_sl"))) return lower.chopped(3);
  return {};
}

// Looks for the group from the most direct source to the least: the row's groupKey, its own ids,
// then the ids of its grouped members. A groupKey is taken whole because it already is a stem,
// while ids must first lose their ending. The result is lower case or empty, so two results can be
// compared directly.
QString BybitModifyPaths::resolveBybitSpotOpenOrderGroupIdForModify(const Value& row) {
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

// The id is the clock in microseconds written in base 36, so it is distinct only as long as two
// calls do not read the same microsecond. Callers add "_main", "_tp" or "_sl" to it.
QString BybitModifyPaths::buildNextBybitSpotOpenOrderGroupId() {
  return kGroupPrefix + base36(quint64(clock().nowUs()));
}

// Reads a whole number from whatever form the field arrives in, with 0 for anything unusable.
// Integers return first so that large ones never pass through a double. Other numbers lose their
// fraction (2.9 gives 2), and text must be a whole number within range: " 2 " gives 2, but "2.0"
// gives 0.
qint64 BybitModifyPaths::resolveBybitSpotInt(const Value& value) {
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

// A filter on the row wins. Otherwise a take profit or stop loss plan type or label means
// "tpslOrder", and everything else "StopOrder", so the result is never empty. The label is
// compared with translated words, so a match depends on it being written in the language tr()
// answers in.
QString BybitModifyPaths::resolveBybitSpotOrderFilterForModify(const Value& row) {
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

// Bybit's direction codes: 1 fires when the price rises to the trigger, 2 when it falls to it.
// With a reference of 100, a trigger of 105 gives 1 and one of 95 gives 2. It returns 0, for no
// direction, when either price is not positive or the two lie within 1e-8 of each other.
int BybitModifyPaths::resolveBybitSpotTriggerDirectionForModify(double referencePrice, double triggerPrice) {
  if (!isPositive(referencePrice) || !isPositive(triggerPrice)) return 0;
  if (std::abs(referencePrice - triggerPrice) <= 1e-8) return 0;
  return referencePrice < triggerPrice ? 1 : 2;
}

double BybitModifyPaths::resolveBybitSpotFirstPositiveDouble(const ValueList& values) {
  for (const Value& value : values) {
    const double number = OrderRows::toDouble(value);
    if (isPositive(number)) return number;
  }
  return 0;
}

// Returns a row for the group's main order, completed with the leg prices, the group id and all
// members under "groupedOrders". It works in three steps: collect the candidates, choose the main
// one, then fill in its prices. The replace path reads its prices, its leg sources and its cancel
// list from this one row.
Value BybitModifyPaths::resolveBybitSpotMainOrderForModify(const QString& accountKey, const Value& row,
                                                           const QString& symbol) const {
  const QString groupId = resolveBybitSpotOpenOrderGroupIdForModify(row);
  const QString wanted = symbol.trimmed().toUpper();
  const QString account = accountKey.trimmed();
  // A member of the group asked for, naming an order.
  const auto admits = [&](const Value& candidate) {
    // An account or symbol missing from the candidate does not rule it out; only a differing one
    // does. A blank wanted symbol likewise switches the symbol test off.
    if (!candidate.isMap()) return false;
    const QString candidateAccount = trimmedText(candidate, "accountKey");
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
      // Client id, order id and symbol together identify an order, as in
      // "jv_spot_tpsl_k3_main|42|BTCUSDT", so one order met in several sources takes a single
      // place.
      const QString key = QStringList{resolveBybitSpotGroupedClientOrderId(candidate), trimmedText(candidate, "orderId"),
                                      trimmedText(candidate, "symbol")}
                              .join(u'|');
      byKey[key] = candidate.shallowCopy();
    };
    // The order of these sources matters: for equal keys the open order list overrides the row's
    // stored members, and the row passed in overrides both.
    for (const Value& member : OrderRows::groupedOrdersOf(row)) consider(member);
    for (const Value& listed : port_.rows(OrderRowList::spotOpenOrders).items()) consider(listed);
    consider(row);
    candidates.reserve(byKey.size());
    for (const auto& [key, candidate] : byKey) candidates.push_back(candidate);
  }

  const Value* main = nullptr;
  // An id ending in "_main" wins wherever it stands in the list, so this search must finish before
  // the looser one below is tried.
  for (const Value& candidate : candidates) {
    if (resolveBybitSpotGroupedClientOrderId(candidate).toLower().endsWith(QLatin1String("_main"))) {
      main = &candidate;
      break;
    }
  }
  // Without a "_main" id, the first candidate that is neither a take profit nor a stop loss leg
  // counts as the main order. If there are only legs, or no candidates at all, the row passed in
  // is used.
  if (!main) {
    for (const Value& candidate : candidates) {
      if (!isBybitSpotTpLeg(candidate) && !isBybitSpotSlLeg(candidate)) {
        main = &candidate;
        break;
      }
    }
  }
  Value resolved = main ? main->shallowCopy() : row.shallowCopy();
  // A price carried by the main row itself comes first. Otherwise the first matching leg with a
  // positive triggerPrice, stopPrice or price, tried in that order, supplies it: a "_tp" leg with
  // triggerPrice 0 and stopPrice 110 gives 110.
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
  // Both prices are looked up before either is written, so the second lookup still reads the row
  // as it was chosen. A price that was not found writes nothing.
  const double takeProfit = legPrice(true);
  const double stopLoss = legPrice(false);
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
  // The list holds every candidate, the main order included, and not just the legs.
  for (const Value& candidate : candidates) members.push_back(candidate.shallowCopy());
  put(resolved, "groupedOrders", Value(members));
  return resolved;
}

// Builds the row shown for a freshly placed group before the exchange lists it. It starts from the
// old main row, so any field not overwritten here carries over, and each value that the new order
// changes has to be put explicitly.
Value BybitModifyPaths::buildBybitSpotOptimisticOpenOrder(const QString& accountKey, const QString& groupId,
                                                          const OrderResult& submit, OrderTypeKind kind,
                                                          const Value& main, double orderPrice, double quantity,
                                                          double stopLoss, double takeProfit,
                                                          double triggerPrice) const {
  const Value raw = submit.raw.value_or(Value());
  const Value data = raw.isMap() ? raw.value(QStringLiteral("data")) : Value();
  // The answer may hold its fields under "data" or at the top level; the nested one is preferred
  // and a blank one falls through.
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
  // The members of the old main row belong to the replaced group, so the list is emptied. The
  // count is worked out from the prices instead: a take profit of 110 with a stop loss of 0 gives
  // 2.
  put(row, "groupedOrders", Value(ValueList{}));
  put(row, "groupedOrderCount", qint64(1 + (takeProfit > 0 ? 1 : 0) + (stopLoss > 0 ? 1 : 0)));
  const double shownPrice = priced ? orderPrice : 0.0;
  // All five spellings of the price are overwritten, since a reader of any one left alone would
  // see the old price. Kinds that need no price show 0.
  for (const char* key : {"price", "orderPrice", "orderPx", "ordPx", "px"}) put(row, key, shownPrice);
  put(row, "qty", quantity);
  put(row, "baseQty", quantity);
  if (priced && orderPrice > 0) put(row, "quoteQty", orderPrice * quantity);
  if (triggerPrice > 0) {
    put(row, "triggerPrice", triggerPrice);
    put(row, "stopPrice", triggerPrice);
  }
  // Zeros are written here on purpose: skipping the put would leave a removed take profit or stop
  // loss showing its old price from the main row.
  put(row, "takeProfitPrice", takeProfit > 0 ? takeProfit : 0.0);
  put(row, "tp", takeProfit > 0 ? takeProfit : 0.0);
  put(row, "stopLossPrice", stopLoss > 0 ? stopLoss : 0.0);
  put(row, "sl", stopLoss > 0 ? stopLoss : 0.0);
  // A stop order rests untriggered until its trigger is reached, so status, label and the plan
  // flags all follow the same test and have to stay in step.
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

}  // namespace kw
