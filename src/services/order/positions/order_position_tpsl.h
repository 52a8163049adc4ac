#pragma once

#include "foundation/value.h"

#include <QHash>
#include <QString>

// Take-profit and stop-loss of futures positions: derived from the orders
// that protect them, and what the rows showed before a snapshot.
namespace kw {

// What one position row showed for its take-profit and stop-loss.
struct PositionTpSl {
  double takeProfitPrice = 0.0;
  double stopLossPrice = 0.0;
  QString tpAlgoId;
  QString tpClientAlgoId;
  QString slAlgoId;
  QString slClientAlgoId;
  bool operator==(const PositionTpSl&) const = default;
};

// By position key.
using PositionTpSlCapture = QHash<QString, PositionTpSl>;

class OrderPositionTpSl {
 public:
  // Writes into each position the farthest take-profit and stop-loss of the
  // reduce-only or close-position orders (and Bitget plan orders) of its
  // symbol and side, with the ids of the orders holding them. Clears
  // nothing: a side without a projected price keeps its value.
  static void applyFuturesTpSlFromOpenOrders(ValueList& positions, const ValueList& openOrders);
  // The symbol by which positions and orders are matched above: the row's
  // "symbol", upper-cased but not trimmed.
  static QString matchSymbolOf(const Value& row);
  // Rows with a positive price or any id, by position key; a later row of a
  // key replaces an earlier one.
  static PositionTpSlCapture captureExistingPositionTpSlByKey(const ValueList& positions);
  // How long a kept price lives: 12 s on Binance, Bybit and Bitget; -1 (no
  // record, always restored) on OKX; 0 (nothing kept) elsewhere.
  static qint64 resolvePositionTpSlProtectWindowMs(const Value& row);
  // "LONG", "SHORT" or "": a protective order's side closes the other one.
  static QString resolveBitgetPositionProtectiveSideKey(bool isProtectiveOrder, const Value& positionSide,
                                                        const Value& side);
};

}  // namespace kw
