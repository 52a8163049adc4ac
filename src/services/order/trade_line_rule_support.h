#pragma once

#include "foundation/value.h"

#include <QString>

namespace kw {

// The trade-line rules over order and position rows that the chart lines
// and their mutations share. Pure; 0 means the row has no such price.
class TradeLineRuleSupport {
 public:
  // The row's own keys, then a Bybit "_tp" (or "_sl") leg's trigger, then
  // the first OKX attached leg with a price.
  static double resolveTakeProfitPrice(const Value& row);
  static double resolveStopLossPrice(const Value& row);

  // The translated side tags ("Long"/"Short", "多"/"空"), read in the
  // current language at each call so labels follow a language switch.
  static QString longSideTagLabel();
  static QString shortSideTagLabel();
  // Exact matches (trimmed, case-insensitive) of the tag in the current
  // language, the Chinese tag or the English word; empty text is neither.
  static bool isLongSideTag(const QString& text);
  static bool isShortSideTag(const QString& text);
  // "reduceOnly" or "closePosition" set.
  static bool isCloseLikeOrder(const Value& row);
  // The side tag of a row's line. A closing order of Binance, Bybit or
  // Bitget sells to close a long, so its tag is the opposite of its side
  // unless "positionSide" names the position; every other row takes
  // "positionSide", else "side" (BUY long, SELL short); else empty.
  static QString resolveSideTag(const Value& row);
};

}  // namespace kw
