#pragma once

#include "foundation/value.h"

#include <QString>

// How the positions and orders panel shows rows of the five exchanges, whose
// fields differ in name, unit and wording. Every rule is a pure function of
// the row and the current language's translations; rows are never changed.
namespace kw {

class FuturesOrderDisplaySupport {
 public:
  // Profit ratio of a position-history row in percent: Binance's pnl over
  // margin, else the exchange's own ratio key, else pnl over the notional.
  static double resolvePositionHistoryPnlRatio(const Value& row);
  // A new row with the history list's keys only: texts default to "",
  // numbers read through toDouble, quote and base sizes filled per exchange.
  static Value normalizeHistoryOrderDisplayRow(const Value& row);
  // OKX and Bybit call a cancelled order "revoked".
  static QString resolveHistoryStatusText(const Value& row, const QString& text);
  // A take-profit/stop-loss conditional order that executes at market.
  static bool isMarketTpSlConditionalOrder(const Value& row);
  // One conditional order that carries both the take profit and stop loss.
  static bool isTpSlCombinedConditionalOrder(const Value& row);
  // HTX conditional orders are not edited inline.
  static bool shouldDisableConditionalInlineTpSlEdit(const Value& row);

  // A number as it is; text trimmed and read as a decimal; else 0.
  static double toDouble(const Value& value);
  // The row's "platform", trimmed and upper-cased.
  static QString platform(const Value& row);
};

enum class SpotOpenOrderStatusColor { waiting, filled, failed, other };

class SpotOpenOrderDisplaySupport {
 public:
  static QString resolveStatusText(const Value& row);
  static SpotOpenOrderStatusColor resolveStatusColor(const Value& row);
  // The first present of the trigger keys; 0 when none is present.
  static double resolveExplicitTriggerPrice(const Value& row);
  // A quote-sized order: by its unit, or a market buy whose trade currency
  // is its quote asset.
  static bool isQuoteSizedOrder(const Value& row);
  // Quote-sized orders show their converted base size when known.
  static double resolveDisplayOrderQuantity(const Value& row);
  static QString resolveDisplayOrderQuantityAsset(const Value& row);
  static bool canModifyTpSl(const Value& row);
  static QString resolveTpSlUnsupportedMessage(const Value& row);
};

}  // namespace kw
