#pragma once

#include "foundation/value.h"

#include <QString>

// Which HTX TP/SL order a dragged take-profit or stop-loss line stands for.
// Pure: rows are read, never changed.
namespace kw {

class HtxTpSlTargets {
 public:
  // An HTX TP/SL order row: flagged so ("isTpSl", "algoSubType" "TPSL"), or
  // showing a take-profit or stop-loss price on an algo, plan, reduce-only
  // or closing row; never another exchange's. The HTX adapter tells its
  // rows by this test as well.
  static bool isHtxTpSlOpenOrderRow(const Value& row);
  // The leg a protective order holds: its one inline price, else its
  // "algoOrderType" (or "type") naming it.
  static bool isGenericTakeProfitOrder(const Value& row);
  static bool isGenericStopLossOrder(const Value& row);
  // "LONG" or "SHORT" from "positionSide", else from "side"; "" when neither
  // tells.
  static QString keySideOf(const Value& row);

  // Copies, in list order, of the account's HTX TP/SL orders of the symbol
  // holding the moved leg, on the key side when one is given.
  static ValueList collectHtxTpSlCandidates(const ValueList& futuresOpenOrders, const QString& accountKey,
                                            bool isTakeProfit, const QString& keySide, const QString& symbol);

  // The outcome of a search: nothing to replace, the one order, or several
  // that the line's price does not tell apart.
  struct Pick {
    enum class Kind { none, one, ambiguous };
    Kind kind = Kind::none;
    Value row{};
    static Pick none() { return {}; }
    static Pick ambiguous() { return {Kind::ambiguous, {}}; }
    static Pick one(Value row) { return {Kind::one, std::move(row)}; }
  };
  // One candidate whatever its price; of several, the one whose trigger lies
  // within max(1e-8, 1e-6 x |price|) of the current price above 0.
  static Pick pickBestHtxTpSlCandidate(const ValueList& candidates, double currentPrice);
  // An open order that is itself a TP/SL order is its own target; else the
  // TP/SL orders naming it ("relatedOrderId", "relatedClientOrderId") when
  // there are any, else every candidate of its key side.
  static Pick findHtxTpSlOrderForOpenOrder(const ValueList& futuresOpenOrders, const QString& accountKey,
                                           bool isTakeProfit, const Value& order, const QString& symbol);
  static Pick findHtxTpSlOrderForPosition(const ValueList& futuresOpenOrders, const QString& accountKey,
                                          bool isTakeProfit, const Value& position, const QString& symbol);

};

}  // namespace kw
