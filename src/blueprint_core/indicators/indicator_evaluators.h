#pragma once

// The 33 indicator evaluators, one per node type of the indicator category.
// Each turns a context into the node's output map, keyed by output port:
// numbers, truth values or series values {"value", "series"}.

#include "foundation/value.h"

#include <span>

namespace kw {

class BlueprintIndicatorContext;

namespace indicators {

// Moving averages and bands.
Value evaluateSmaIndicator(const BlueprintIndicatorContext& context);
Value evaluateEmaIndicator(const BlueprintIndicatorContext& context);
Value evaluateVwapIndicator(const BlueprintIndicatorContext& context);
Value evaluateKamaIndicator(const BlueprintIndicatorContext& context);
Value evaluateBbIndicator(const BlueprintIndicatorContext& context);
Value evaluateKeltnerIndicator(const BlueprintIndicatorContext& context);

// Channels, ranges and levels.
Value evaluateDonchianIndicator(const BlueprintIndicatorContext& context);
Value evaluateHighestIndicator(const BlueprintIndicatorContext& context);
Value evaluateLowestIndicator(const BlueprintIndicatorContext& context);
Value evaluateIchimokuIndicator(const BlueprintIndicatorContext& context);
Value evaluateFibonacciIndicator(const BlueprintIndicatorContext& context);
Value evaluatePivotPointsIndicator(const BlueprintIndicatorContext& context);

// Oscillators and momentum. The two stochastics keep histories in the
// runtime state and advance one value on every evaluation.
Value evaluateRsiIndicator(const BlueprintIndicatorContext& context);
Value evaluateStochIndicator(const BlueprintIndicatorContext& context);
Value evaluateStochRsiIndicator(const BlueprintIndicatorContext& context);
Value evaluateWilliamsRIndicator(const BlueprintIndicatorContext& context);
Value evaluateCciIndicator(const BlueprintIndicatorContext& context);
Value evaluateAroonIndicator(const BlueprintIndicatorContext& context);
Value evaluateMacdIndicator(const BlueprintIndicatorContext& context);
Value evaluateMomentumIndicator(const BlueprintIndicatorContext& context);
Value evaluateRocIndicator(const BlueprintIndicatorContext& context);
Value evaluateSmoothedMomentumIndicator(const BlueprintIndicatorContext& context);
Value evaluateWaveTrendIndicator(const BlueprintIndicatorContext& context);

// Volatility and trend. The parabolic SAR advances one step per evaluation;
// Supertrend writes its last state and reads none back.
Value evaluateAtrIndicator(const BlueprintIndicatorContext& context);
Value evaluateAtrMedianIndicator(const BlueprintIndicatorContext& context);
Value evaluateAdxIndicator(const BlueprintIndicatorContext& context);
// The ADX node's output for its prices read as series, through the
// context's kept map.
Value adxOutput(const BlueprintIndicatorContext& context, std::span<const double> close, std::span<const double> high,
                std::span<const double> low, int period);
Value evaluateChopIndicator(const BlueprintIndicatorContext& context);
Value evaluateSupertrendIndicator(const BlueprintIndicatorContext& context);
// The state the supertrend writes: its last trend and final bands.
void writeSupertrendState(Value& state, const QString& nodeId, double trend, double upper, double lower);
Value evaluateParabolicSarIndicator(const BlueprintIndicatorContext& context);

// Volume and money flow; only "indicator.volume" sees volume, and only when
// it is wired to it. The on-balance total advances on every evaluation.
Value evaluateObvIndicator(const BlueprintIndicatorContext& context);
Value evaluateMfiIndicator(const BlueprintIndicatorContext& context);
Value evaluateCmfIndicator(const BlueprintIndicatorContext& context);
Value evaluateVolumeIndicator(const BlueprintIndicatorContext& context);

}  // namespace indicators
}  // namespace kw
