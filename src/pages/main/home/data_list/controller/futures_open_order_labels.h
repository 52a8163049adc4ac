#pragma once

#include "foundation/value.h"

#include <QString>

#include <optional>

// Values of the futures open-order and order-history tables that no
// exchange row carries ready-made: the quantity in the quote asset, the
// take-profit, stop-loss and trigger prices, one type label for every kind
// of conditional order and one waiting-or-triggered status for TP/SL
// orders. Pure functions of the row and the current language.
namespace kw {

class FuturesOpenOrderLabels {
 public:
  // The quantity (or executed quantity) in the quote asset with four
  // decimals and the asset; "--" when no price gives it one.
  static QString buildOpenOrderQuoteQtyText(const Value& row, bool isExecuted = false);
  // The direct quote quantity, else base quantity times reference price;
  // none when neither is known.
  static std::optional<double> resolveOpenOrderQuoteQty(const Value& row, bool isExecuted);
  static double resolveOpenOrderQuoteReferencePrice(const Value& row, bool isExecuted);
  static QString resolveOpenOrderQuoteAsset(const Value& row);
  static double resolveOpenOrderTakeProfitPrice(const Value& row);
  static double resolveOpenOrderStopLossPrice(const Value& row);
  static double resolveOpenOrderTriggerPrice(const Value& row);
  static QString resolveUnifiedConditionalOrderTypeLabel(const Value& row);
  static QString resolveUnifiedTpSlStatusLabel(const Value& row);
};

}  // namespace kw
