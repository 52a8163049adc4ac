#pragma once

#include "foundation/value.h"
#include "jov_view_chart/core/jov_trade_line.h"

#include <QSet>
#include <QString>

namespace kw {

// The row tests with which a chart line is matched back to the open order or
// position it was drawn from. Pure; values of the wrong kind read as empty
// text, 0 or false.
class TradeLineTargetRules {
 public:
  // Trimmed account keys compared exactly.
  static bool matchesAccount(const Value& row, const QString& accountKey);
  // A side tag in the label's parentheses ("(Long)", "(多)", "(LONG)", or the
  // short ones) must agree with the row's side; a label without one passes.
  static bool matchesTradeLineSideTag(const Value& row, const JovTradeLine& line);
  // The line's group key (when it has one) is among the row's aliases and
  // the row's price for the line's type agrees with the line's.
  static bool matchesTradeLineByOrder(const Value& row, const JovTradeLine& line);
  // The prices any line of this type drawn from the row may stand at: the
  // price the exact test reads and, for take-profit and stop-loss lines, the
  // order's own (trigger) price, so a protective order drawn at its trigger
  // counts too.
  static bool matchesTradeLineLegPrice(const Value& row, const JovTradeLine& line);
  // Within the larger of 1e-8 and a millionth of the larger price; NaN never.
  static bool isNearPrice(double a, double b);
  static bool matchesConstraintGroupKeyForRow(const QString& groupKey, const Value& row);
  static QSet<QString> resolveTradeLineConstraintGroupKeyAliases(const Value& row);
  // "group:" + token, or "" when the token is empty.
  static QString normalizeConstraintGroupKey(const QString& text);
  static bool labelContainsSideTag(const QString& label, const QString& tag);
  // The highest-scoring row, the later "time" breaking ties, else the
  // earlier row. The list must not be empty.
  static Value pickBestOpenOrderTradeLineMatch(const ValueList& rows, const JovTradeLine& line);
  static int scoreOpenOrderRow(const Value& row, const JovTradeLine& line);
  static QString describeOpenOrderCandidate(const Value& row);
  // The first six rows joined by " || ", or "[]".
  static QString describeOpenOrderCandidates(const ValueList& rows);

  // Whether a take-profit or stop-loss line on a futures chart stands for
  // this open order rather than for the position (Binance: a protective or
  // pending-attach order; OKX: attached legs, algo or protective). Only the
  // boolean true counts as a set flag.
  static bool shouldPreferOpenOrderForTpSlLine(const Value& row);
  // The price a spot open-order row is listed at; a market order without a
  // price has none (0).
  static double resolveSpotDisplayOrderPrice(const Value& row);

  // The price the exact test reads for a line of this type.
  static double resolveLinePrice(const Value& row, JovTradeLineType type);
};

}  // namespace kw
