#pragma once

// The part the two stochastic oscillators share: their periods and the %K
// and %D smoothing over the node's own past evaluations.

#include "foundation/value.h"

#include <QString>

namespace kw {

class BlueprintIndicatorContext;

namespace indicators {

struct StochasticPeriods {
  int period;  // the range window
  int smoothK;
  int smoothD;
};

// "period" (2..300, default 14), "smoothK" and "smoothD" (1..100, default 3).
StochasticPeriods readStochasticPeriods(const BlueprintIndicatorContext& context);

// {"k", "d"}: %K is the mean of the latest `smoothK` raw values, %D the mean
// of the latest `smoothD` %K values, both clamped to 0..100. The histories
// live in the node's state under `statePrefix` + "k." / "d." + node id, so
// each evaluation advances both.
Value smoothedStochasticLines(const BlueprintIndicatorContext& context, const QString& statePrefix, double raw,
                              const StochasticPeriods& periods);

}  // namespace indicators
}  // namespace kw
