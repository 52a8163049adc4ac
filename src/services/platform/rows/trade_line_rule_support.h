#pragma once

#include "foundation/value.h"
#include "jov_view_chart/core/jov_trade_line.h"

#include <QHash>
#include <QString>

#include <vector>

namespace kw {

// Built lines in the order their keys were first inserted, one per key.
struct TradeLineMap {
  std::vector<JovTradeLine> lines;
  QHash<QString, size_t> indexByKey;
};

// Whether the positions of one side tag carry a take-profit or stop-loss.
struct TradeLineProtection {
  bool tp = false;
  bool sl = false;
};
using TradeLineProtectionMap = QHash<QString, TradeLineProtection>;

// The trade-line rules over order and position rows that the chart lines
// and their mutations share. Pure; 0 means the row has no such price.
// Apart from isCloseLikeOrder's, a flag is set only by the boolean true.
class TradeLineRuleSupport {
 public:
  // Numbers: an integer as it is, another number truncated, a text read as
  // a whole integer (white space ignored); anything else 0.
  static qint64 toInt(const Value& value);
  // The first value above 0 (numbers, or texts read as decimals); else 0.
  static double firstPositiveDouble(const ValueList& values);
  // toInt of the first present of "time", "updatedTime", "uTime",
  // "createdTime", "cTime": a blank "time" gives 0.
  static qint64 resolveTradeLineRowTime(const Value& row);
  static double resolveEntryPrice(const Value& row);

  // The first present symbol key, normalised, equals the given symbol.
  static bool matchesSymbol(const Value& row, const QString& normalizedSymbol);
  // "USDT" (USDT or USDC margined), "COIN" or "".
  static QString resolveFuturesMode(const Value& row);
  // An empty mode on either side matches every mode.
  static bool matchesFuturesMode(const Value& row, const QString& mode);
  // "accountKey", else "id:" + id, else platform + "::" + name; may be "".
  static QString resolveAccountKey(const Value& accountOrRow);

  // Keyword tests over a type label, in the current language and the
  // exchanges' own words; case-insensitive containment.
  static bool hasTpSlSemanticText(const QString& text);
  static bool hasPlanSemanticText(const QString& text);
  static bool hasLimitSemanticText(const QString& text);
  static bool hasMarketSemanticText(const QString& text);
  static bool hasConditionalSemanticText(const QString& text);
  static bool hasStopLossSemanticText(const QString& text);
  static bool hasTakeProfitSemanticText(const QString& text);

  static bool isSpotMarketLikeOrder(const Value& row);
  // A take-profit or stop-loss leg that executes at market.
  static bool isSpotProtectiveMarketLeg(const Value& row);
  static bool isSpotPrimaryMarketOrder(const Value& row);
  // A trigger, plan, algo or protective order.
  static bool isSpotPlanLikeOrder(const Value& row);
  // A market order that fills at once: it has no price line.
  static bool isSpotImmediateMarketOrder(const Value& row);

  // The price an order's line shows: the exchange's trigger price for the
  // trigger orders it recognises, else the order price, else a
  // conditional order's trigger; 0 for none.
  static double resolveOrderPrice(const Value& row);
  // The trigger of a spot plan order that carries TP/SL legs; 0 otherwise.
  static double resolveSpotTpSlTriggerDisplayPrice(const Value& row);
  static double resolveSpotExplicitOrderPrice(const Value& row);

  // "group:" + token of the row's group or ids, or a Binance spot trigger's
  // slot key; "" when the row has none.
  static QString resolveTradeLineConstraintGroupKey(const Value& row);
  // "position:" + symbol (+ ":LONG", ":SHORT" or the upper-cased tag).
  static QString resolvePositionTradeLineConstraintGroupKey(const Value& row);
  // Without leading "group:"/"order:" and one trailing "_tp", "_sl" or
  // "_main".
  static QString normalizeConstraintGroupToken(const QString& text);
  static bool shouldUseSlotKeyForBinanceSpotTrigger(const Value& row);
  // A key from symbol, side, type, quantity and price (no ids), so a
  // resubmitted trigger keeps its group; "" for other rows.
  static QString resolveBinanceSpotTriggerLogicalConstraintGroupKey(const Value& row);

  // A line in the chart settings' colour of its type; limit orders dashed;
  // every type but the entry draggable.
  static JovTradeLine buildLine(const QString& groupKey, const QString& label, JovTradeLineType type, double price);
  // Type, price with eight decimals, side tag and group key: the first line
  // under a key stays.
  static void putLine(TradeLineMap& lines, const JovTradeLine& line, const QString& sideTag, JovTradeLineType type,
                      double price);
  // OKX rows and Binance spot triggers with a group key take one slot per
  // type and group, the last row's line in the first one's place; others
  // as putLine.
  static void putSpotLine(const JovTradeLine& line, const Value& row, const QString& sideTag, TradeLineMap& lines,
                          JovTradeLineType type, double price);

  // A protective order whose limit line would double another line.
  static bool shouldSuppressProtectiveOrderLimitLine(const Value& row, double stopLossPrice, double takeProfitPrice);
  // A Bybit or Bitget protective order's TP (or SL) line when a position of
  // its side tag already has one.
  static bool shouldSuppressProtectiveOrderTpSlLine(bool isTakeProfit, const TradeLineProtectionMap& protection,
                                                    const Value& row, const QString& sideTag);
  static bool isOkxAttachedSpotProtectiveAlgoChild(const Value& row);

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
