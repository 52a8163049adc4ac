#pragma once

#include "foundation/value.h"

#include <QString>

#include <array>

namespace kw {

// Neutral spot order rows of every exchange as the panel's order tables
// read them: the derived values (each tries the keys the exchanges use, in
// order), the display row both order tables show, the order type label and
// the cell texts. Source rows are never changed.
class SpotOrderRows {
 public:
  struct SymbolParts {
    QString base;   // "--" when unknown
    QString quote;  // "--" when unknown
    bool operator==(const SymbolParts&) const = default;
  };

  // The keys a client order id is read from, in order.
  static constexpr std::array<const char*, 3> kClientOrderIdKeys = {"clientOrderId", "clientAlgoId", "orderLinkId"};
  // First present of kClientOrderIdKeys, as text.
  static QString clientOrderId(const Value& row);
  // "orderListId" as text; "-1" and "0" (outside any list) read as "".
  static QString orderListId(const Value& row);
  // orderListId of the value found under "orderListId".
  static QString orderListIdOf(const Value& value);
  static QString typeValue(const Value& row);
  // Milliseconds; 0 when no time key holds a positive time.
  static qint64 orderTime(const Value& row);
  static double qty(const Value& row);
  static double executedQty(const Value& row);
  static double valuePrice(const Value& row);
  static double orderValue(const Value& row);
  // "B", "BUY_OPEN" → "BUY"; "S", "SELL_OPEN" → "SELL"; else upper-cased.
  static QString normalizeSide(const Value& side);
  static SymbolParts symbolParts(const QString& symbol);
  // Translated.
  static QString typeLabel(const Value& row);

  // The row the open-order and order-history tables show: 57 keys read
  // from the source, plus "sourceRow", the row it was built from.
  static Value buildDisplayRow(const Value& source);

  // Cell texts of a display row.
  static QString qtyText(const Value& row, bool isExecuted = false);
  static QString orderValueText(const Value& row);
  static QString orderTimeText(const Value& value);  // "--" without a positive time
};

}  // namespace kw
