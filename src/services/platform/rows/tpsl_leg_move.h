#pragma once

#include "common/models/order_models.h"
#include "foundation/value.h"

#include <QString>

namespace kw {

// One dragged take-profit or stop-loss leg of a row that carries both: the
// legs as they stand and as they are to be, the other leg kept.
struct TpSlLegMove {
  double currentTakeProfit = 0.0;
  double currentStopLoss = 0.0;
  double takeProfit = 0.0;
  double stopLoss = 0.0;

  static TpSlLegMove of(const Value& row, bool isTakeProfit, double newPrice);
  // " tp=<now>-><to be> sl=<now>-><to be>", for a trace line.
  QString trace() const;
};

// The trace of a leg change's start: "<tag>[start] accountKey=… symbol=… isTakeProfit=…" and the details.
void traceTpSlStart(const QString& tag, const QString& accountKey, const QString& symbol, bool isTakeProfit,
                    const QString& details);

// The trace of a leg change's answer: "<tag>[submit] success=… message=… requestId=…".
void traceTpSlSubmit(const QString& tag, const OrderResult& result);

}  // namespace kw
