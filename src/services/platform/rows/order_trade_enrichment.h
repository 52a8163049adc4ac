#pragma once

#include "foundation/value.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace kw {

// Spot fills carry less than their orders (a Binance fill has no type):
// these complete trade rows from the order they belong to, and merge two
// reports of one order without letting the poorer one erase what the richer
// knew. Pure; no input is changed.
class OrderTradeEnrichment {
 public:
  using Lookup = QHash<QString, Value>;

  // Copies of the trades with blank type, label and side and non-positive
  // price and amounts taken from their order; the trades themselves when no
  // order could be looked up.
  static ValueList enrichSpotTradeRowsWithOrderMeta(const ValueList& historyOrders, const ValueList& trades,
                                                    const ValueList& openOrders);
  // Normalised symbol "|" id, for every id; open orders merge over history.
  static Lookup buildSpotOrderMetaLookup(const ValueList& historyOrders, const ValueList& openOrders);
  // "BTCUSDT|<orderId>", then clientOrderId, algoId, clientAlgoId; none
  // without a symbol.
  static QStringList spotOrderLookupKeys(const Value& row);
  // Trimmed, upper-cased, only A-Z and 0-9 kept: BTC-USDT gives BTCUSDT.
  static QString normalizeSpotLookupSymbol(const Value& value);
  static std::optional<Value> matchSpotOrderMeta(const Lookup& lookup, const Value& trade);
  // The translated label of a spot order type; an unknown type as itself.
  static QString resolveSpotTypeLabelByType(const QString& type);
  // Null, empty or blank text, "null" in any case, or "--".
  static bool isBlankObject(const Value& value);
  // The incoming row wins except for blank ids, non-positive prices, a
  // plainer label and a lost conditional flag.
  static Value mergeOrderRowsPreferRich(const Value& existing, const Value& incoming);
};

}  // namespace kw
