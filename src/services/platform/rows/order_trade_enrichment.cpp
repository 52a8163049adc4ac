/*
 * Fills gaps in spot trade rows from the orders they belong to, and merges two rows of one order
 * without losing known details. Orders are indexed by symbol and id, and each trade looks itself
 * up with the same keys, so both sides must build them through spotOrderLookupKeys. Changes are
 * made on shallow copies, leaving the caller's rows as they are.
 */
#include "services/platform/rows/order_trade_enrichment.h"

#include "common/i18n/translation.h"
#include "foundation/literal_key.h"
#include "common/models/order_rows.h"

#include <initializer_list>

namespace kw {

namespace {

// Only a real boolean counts; the text "true" or the number 1 does not.
bool isTrue(const Value& value) { return value.isBool() && value.toBool(); }

QString trimmed(const Value& value) { return OrderRows::text(value).trimmed(); }

// A trade's blank field takes the first usable order value, unchanged.
void copyIfBlank(Value& trade, const Value& order, const QString& key, std::initializer_list<const char*> from) {
  if (!OrderTradeEnrichment::isBlankObject(trade.value(key))) return;
  for (const char* source : from) {
    const Value candidate = order.value(QString::fromLatin1(source));
    if (!OrderTradeEnrichment::isBlankObject(candidate)) {
      trade.insert(key, candidate);
      return;
    }
  }
}

// Figures already above zero are left alone. A copied one is stored as a number, whatever form the
// order held it in.
void copyIfNonPositive(Value& trade, const Value& order, const QString& key, std::initializer_list<const char*> from) {
  if (OrderRows::toDouble(trade.value(key)) > 0) return;
  for (const char* source : from) {
    const double candidate = OrderRows::toDouble(order.value(QString::fromLatin1(source)));
    if (candidate > 0) {
      trade.insert(key, candidate);
      return;
    }
  }
}

}  // namespace

// The text "null" in any case and the placeholder "--" count as blank, so they can be filled and
// are never copied as a value.
bool OrderTradeEnrichment::isBlankObject(const Value& value) {
  if (value.isNull()) return true;
  const QString text = trimmed(value);
  return text.isEmpty() || text.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0 || text == QLatin1String("--");
}

// Only A-Z and 0-9 survive, so btc-usdt and BTC/USDT both become BTCUSDT and find each other.
QString OrderTradeEnrichment::normalizeSpotLookupSymbol(const Value& value) {
  const QString upper = OrderRows::text(value).trimmed().toUpper();
  QString out;
  out.reserve(upper.size());
  for (const QChar c : upper) {
    if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) out.append(c);
  }
  return out;
}

// The order of the fields is the order of the lookup, orderId first. The key does not name the
// field, so a trade's orderId can also find an order's equal algoId.
QStringList OrderTradeEnrichment::spotOrderLookupKeys(const Value& row) {
  const QString symbol = normalizeSpotLookupSymbol(row.value(QStringLiteral("symbol")));
  if (symbol.isEmpty()) return {};
  QStringList keys;
  for (const char* key : {"orderId", "clientOrderId", "algoId", "clientAlgoId"}) {
    const QString id = trimmed(row.value(literalKey(key)));
    if (!id.isEmpty()) keys.push_back(symbol + u'|' + id);
  }
  return keys;
}

OrderTradeEnrichment::Lookup OrderTradeEnrichment::buildSpotOrderMetaLookup(const ValueList& historyOrders,
                                                                            const ValueList& openOrders) {
  Lookup lookup;
  // History goes first, so that an open row of the same order is merged in as the newer side.
  for (const ValueList* rows : {&historyOrders, &openOrders}) {
    for (const Value& row : *rows) {
      const Value copy = row.shallowCopy();
      // An order is stored under each of its ids, and each key merges on its own, so entries for
      // one order may differ.
      for (const QString& key : spotOrderLookupKeys(copy)) {
        auto it = lookup.find(key);
        if (it == lookup.end()) {
          lookup.insert(key, copy);
        } else {
          *it = mergeOrderRowsPreferRich(*it, copy);
        }
      }
    }
  }
  return lookup;
}

std::optional<Value> OrderTradeEnrichment::matchSpotOrderMeta(const Lookup& lookup, const Value& trade) {
  for (const QString& key : spotOrderLookupKeys(trade)) {
    const auto it = lookup.constFind(key);
    if (it != lookup.cend()) return *it;
  }
  return std::nullopt;
}

QString OrderTradeEnrichment::resolveSpotTypeLabelByType(const QString& type) {
  const QString upper = type.trimmed().toUpper();
  // Translation keys are stored rather than texts, so tr is asked on every call.
  static const std::pair<const char*, const char*> exact[] = {
      {"MARKET", "market_label"},
      {"LIMIT", "limit_label"},
      {"STOP_LOSS", "market_stop_loss_label_compact"},
      {"TAKE_PROFIT", "market_take_profit_label_compact"},
      {"STOP_LOSS_LIMIT", "limit_stop_loss_label_compact"},
      {"TAKE_PROFIT_LIMIT", "limit_take_profit_label_compact"}};
  for (const auto& [name, key] : exact) {
    if (upper == QLatin1String(name)) return tr(QString::fromLatin1(key));
  }
  if (upper.contains(QLatin1String("TRIGGER")) || upper.contains(QLatin1String("CONDITIONAL")) ||
      upper.contains(QLatin1String("PLAN"))) {
    // TRIGGER_LIMIT gives the conditional limit label, and a trigger type without LIMIT the market
    // one. A type matching nothing is returned in upper case.
    return tr(upper.contains(QLatin1String("LIMIT")) ? QStringLiteral("conditional_limit_order_label")
                                                     : QStringLiteral("conditional_market_order_label"));
  }
  return upper;
}

ValueList OrderTradeEnrichment::enrichSpotTradeRowsWithOrderMeta(const ValueList& historyOrders,
                                                                 const ValueList& trades,
                                                                 const ValueList& openOrders) {
  if (trades.empty()) return trades;
  const Lookup lookup = buildSpotOrderMetaLookup(historyOrders, openOrders);
  if (lookup.isEmpty()) return trades;
  const QString typeLabel = QStringLiteral("typeLabel");
  ValueList out;
  out.reserve(trades.size());
  for (const Value& trade : trades) {
    Value copy = trade.shallowCopy();
    if (const std::optional<Value> order = matchSpotOrderMeta(lookup, copy)) {
      copyIfBlank(copy, *order, QStringLiteral("type"), {"type", "orderType"});
      copyIfBlank(copy, *order, typeLabel, {"typeLabel"});
      copyIfBlank(copy, *order, QStringLiteral("side"), {"side"});
      copyIfNonPositive(copy, *order, QStringLiteral("price"), {"price", "orderPrice", "avgPrice"});
      // Filled amounts come before the ordered one: executedQty 0.4 of an order with qty 1 gives
      // the trade 0.4.
      copyIfNonPositive(copy, *order, QStringLiteral("qty"), {"executedQty", "filledQty", "qty", "origQty"});
      copyIfNonPositive(copy, *order, QStringLiteral("quoteQty"),
                        {"quoteExecutedQty", "quoteQty", "orderValue", "cumExecValue"});
    }
    const Value rawType = copy.contains(QStringLiteral("type")) ? copy.value(QStringLiteral("type"))
                                                                : copy.value(QStringLiteral("orderType"));
    const QString type = OrderRows::upperText(rawType);
    // Comes after the copying, so a label of the trade or its order is preferred, and a type just
    // copied from the order can still supply one.
    if (isBlankObject(copy.value(typeLabel)) && !type.isEmpty()) copy.insert(typeLabel, resolveSpotTypeLabelByType(type));
    out.push_back(std::move(copy));
  }
  return out;
}

Value OrderTradeEnrichment::mergeOrderRowsPreferRich(const Value& existing, const Value& incoming) {
  Value merged = existing.isMap() ? existing.shallowCopy() : Value::map();
  if (incoming.isMap()) {
    // Every incoming value overwrites at first, even a blank or zero one. The steps below put back
    // what that would lose.
    for (const auto& [key, value] : incoming.asMap()) merged.insert(key, value);
  }
  for (const char* name : {"orderId", "clientOrderId", "algoId", "clientAlgoId", "planType", "orderFilter",
                           "triggerDirection"}) {
    const QString key = QString::fromLatin1(name);
    if (!trimmed(existing.value(key)).isEmpty() && trimmed(incoming.value(key)).isEmpty()) {
      merged.insert(key, existing.value(key));
    }
  }
  for (const char* name : {"takeProfitPrice", "stopLossPrice", "triggerPrice", "stopPrice", "quoteQty",
                           "quoteExecutedQty"}) {
    const QString key = QString::fromLatin1(name);
    const double old = OrderRows::toDouble(existing.value(key));
    // A stopPrice of 95 followed by 0 stays 95, while a new positive figure replaces the old. The
    // negated test also catches a value that is not a number.
    if (old > 0 && !(OrderRows::toDouble(incoming.value(key)) > 0)) merged.insert(key, old);
  }
  const QString labelKey = QStringLiteral("typeLabel");
  const QString oldLabel = trimmed(existing.value(labelKey));
  const QString newLabel = trimmed(incoming.value(labelKey));
  const bool richOld = [&] {
    for (const char* key : {"take_profit_label", "stop_loss_label", "conditional_keyword", "plan_keyword"}) {
      const QString word = tr(QString::fromLatin1(key));
      // The check for an empty word is needed because every text contains the empty string, which
      // would make any old label look rich.
      if (!word.isEmpty() && oldLabel.contains(word)) return true;
    }
    return false;
  }();
  // The old label returns only over a blank or plain market or limit label; a more specific new
  // one stands.
  if (richOld && (newLabel.isEmpty() || newLabel == tr(QStringLiteral("market_keyword")) ||
                  newLabel == tr(QStringLiteral("limit_keyword")))) {
    merged.insert(labelKey, oldLabel);
  }
  // Once true, these flags stay true, so a later row lacking them does not turn a plan order into
  // a plain one.
  for (const char* flag : {"isPlan", "isAlgo"}) {
    const QString key = QString::fromLatin1(flag);
    if (isTrue(existing.value(key)) && !isTrue(incoming.value(key))) merged.insert(key, true);
  }
  return merged;
}

}  // namespace kw
