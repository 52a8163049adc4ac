#include "blueprint_core/indicators/indicator_registry.h"

#include "blueprint_core/indicators/indicator_context.h"
#include "blueprint_core/indicators/indicator_evaluators.h"

#include <unordered_map>

namespace kw {
namespace {

// Keyed with the same unseeded string hash as kw::Value maps. A QHash here
// (Qt's seeded hashing) left the processor's upper vector state dirty on the
// AVX-512 machines we measured, which made all the scalar floating-point
// code after it, the series mathematics included, two to three times slower.
using Table = std::unordered_map<QString, BlueprintIndicatorRegistry::Evaluator, QStringHasher>;

Table buildTable() {
  using namespace indicators;
  return Table{
      {QStringLiteral("indicator.sma"), evaluateSmaIndicator},
      {QStringLiteral("indicator.ema"), evaluateEmaIndicator},
      {QStringLiteral("indicator.rsi"), evaluateRsiIndicator},
      {QStringLiteral("indicator.atr"), evaluateAtrIndicator},
      {QStringLiteral("indicator.atr_median"), evaluateAtrMedianIndicator},
      {QStringLiteral("indicator.bb"), evaluateBbIndicator},
      {QStringLiteral("indicator.macd"), evaluateMacdIndicator},
      {QStringLiteral("indicator.donchian"), evaluateDonchianIndicator},
      {QStringLiteral("indicator.adx"), evaluateAdxIndicator},
      {QStringLiteral("indicator.vwap"), evaluateVwapIndicator},
      {QStringLiteral("indicator.stoch"), evaluateStochIndicator},
      {QStringLiteral("indicator.stoch_rsi"), evaluateStochRsiIndicator},
      {QStringLiteral("indicator.highest"), evaluateHighestIndicator},
      {QStringLiteral("indicator.lowest"), evaluateLowestIndicator},
      {QStringLiteral("indicator.ichimoku"), evaluateIchimokuIndicator},
      {QStringLiteral("indicator.supertrend"), evaluateSupertrendIndicator},
      {QStringLiteral("indicator.fibonacci"), evaluateFibonacciIndicator},
      {QStringLiteral("indicator.cci"), evaluateCciIndicator},
      {QStringLiteral("indicator.chop"), evaluateChopIndicator},
      {QStringLiteral("indicator.williams_r"), evaluateWilliamsRIndicator},
      {QStringLiteral("indicator.parabolic_sar"), evaluateParabolicSarIndicator},
      {QStringLiteral("indicator.obv"), evaluateObvIndicator},
      {QStringLiteral("indicator.mfi"), evaluateMfiIndicator},
      {QStringLiteral("indicator.volume"), evaluateVolumeIndicator},
      {QStringLiteral("indicator.keltner"), evaluateKeltnerIndicator},
      {QStringLiteral("indicator.kama"), evaluateKamaIndicator},
      {QStringLiteral("indicator.roc"), evaluateRocIndicator},
      {QStringLiteral("indicator.momentum"), evaluateMomentumIndicator},
      {QStringLiteral("indicator.smoothed_momentum"), evaluateSmoothedMomentumIndicator},
      {QStringLiteral("indicator.aroon"), evaluateAroonIndicator},
      {QStringLiteral("indicator.cmf"), evaluateCmfIndicator},
      {QStringLiteral("indicator.pivot_points"), evaluatePivotPointsIndicator},
      {QStringLiteral("indicator.wavetrend"), evaluateWaveTrendIndicator},
  };
}

}  // namespace

BlueprintIndicatorRegistry::Evaluator BlueprintIndicatorRegistry::evaluatorFor(const QString& schemaId) {
  // Built once, thread-safely, on first use; read-only afterwards.
  static const Table table = buildTable();
  const auto it = table.find(schemaId);
  return it == table.end() ? nullptr : it->second;
}

std::optional<Value> BlueprintIndicatorRegistry::evaluateNode(const QString& schemaId, const QString& nodeId,
                                                              const Value& params, const Value& inputs,
                                                              Value& runtimeState) {
  const Evaluator evaluator = evaluatorFor(schemaId);
  if (!evaluator) return std::nullopt;
  const BlueprintIndicatorContext context(nodeId, params, inputs, runtimeState);
  return evaluator(context);
}

}  // namespace kw
