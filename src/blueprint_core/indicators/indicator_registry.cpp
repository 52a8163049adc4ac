#include "blueprint_core/indicators/indicator_registry.h"

#include "blueprint_core/indicators/indicator_context.h"
#include "blueprint_core/indicators/indicator_evaluators.h"

#include <array>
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

namespace {

// An indicator's place in the table (its index among them) and evaluator.
struct Found {
  BlueprintIndicatorRegistry::Evaluator evaluator = nullptr;
  size_t index = 0;
};

Found find(const QString& schemaId) {
  // Built once, thread-safely, on first use; read-only afterwards.
  static const Table table = buildTable();
  static const std::unordered_map<BlueprintIndicatorRegistry::Evaluator, size_t> indexes = [] {
    std::unordered_map<BlueprintIndicatorRegistry::Evaluator, size_t> out;
    for (const auto& [id, evaluator] : table) out.emplace(evaluator, out.size());
    return out;
  }();
  // A caller asks for the same id again and again: the last answer is kept.
  // The kept id holds its text, so the same text block is the same id.
  struct Last {
    QString id;
    Found found;
  };
  thread_local Last last;
  if (!last.id.isNull() && QStringEqual{}(schemaId, last.id)) return last.found;
  const auto it = table.find(schemaId);
  const Found found = it == table.end() ? Found{} : Found{it->second, indexes.at(it->second)};
  last = Last{schemaId, found};
  return found;
}

}  // namespace

BlueprintIndicatorRegistry::Evaluator BlueprintIndicatorRegistry::evaluatorFor(const QString& schemaId) {
  return find(schemaId).evaluator;
}

std::optional<Value> BlueprintIndicatorRegistry::evaluateNode(const QString& schemaId, const QString& nodeId,
                                                              const Value& params, const Value& inputs,
                                                              Value& runtimeState) {
  const Found found = find(schemaId);
  if (!found.evaluator) return std::nullopt;
  // Each type's last output map is kept per thread and refilled when its
  // caller let go of it; a held one is copied first (copy-on-write), so no
  // caller sees another's write. With shared references nothing is kept.
  thread_local std::array<Value, kIndicatorCount> keptOutputs;
  Value* kept = kw::detail::copiesOnWrite() ? &keptOutputs.at(found.index) : nullptr;
  const BlueprintIndicatorContext context(nodeId, params, inputs, runtimeState, kept);
  return found.evaluator(context);
}

}  // namespace kw
