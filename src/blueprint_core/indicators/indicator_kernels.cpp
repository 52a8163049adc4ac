#include "blueprint_core/indicators/indicator_kernels.h"

#include "blueprint_core/indicators/indicator_context.h"
#include "foundation/kept_map.h"

#include <span>
#include <utility>

namespace kw::indicators {
namespace {

const Key kSeriesEntry{"series"};
const Key kCloseEntry{"close"};

const Value* placedEntry(const ValueMap& map, const Key& key, std::atomic<std::uint32_t>& place) {
  const size_t at = place.load(std::memory_order_relaxed);
  if (at < map.size()) {
    const auto& [text, value] = *map.nth(at);
    if (QStringEqual{}(text, key.text())) return value.isNull() ? nullptr : &value;
  }
  const auto it = map.find(key.text(), key.hash());
  if (it == map.end()) return nullptr;
  place.store(static_cast<std::uint32_t>(it - map.begin()), std::memory_order_relaxed);
  return it->second.isNull() ? nullptr : &it->second;
}

const Value* nonEmptyRealSeries(const Value* value) {
  return value && value->kind() == Value::Kind::realSeries && value->size() > 0 ? value : nullptr;
}

}  // namespace

const SeriesKernel* seriesKernelFor(const QString& schemaId) {
  static const std::pair<QString, const SeriesKernel*> table[] = {
      {QStringLiteral("indicator.momentum"), &momentumKernel()},
      {QStringLiteral("indicator.roc"), &rocKernel()},
      {QStringLiteral("indicator.atr"), &atrKernel()},
      {QStringLiteral("indicator.williams_r"), &williamsRKernel()},
      {QStringLiteral("indicator.cci"), &cciKernel()},
      {QStringLiteral("indicator.aroon"), &aroonKernel()},
  };
  for (const auto& [id, kernel] : table)
    if (id == schemaId) return kernel;
  return nullptr;
}

const Value* directSeriesInput(const Value& inputs, InputPlaces& places) {
  if (!inputs.isMap()) return nullptr;
  const Value* series = placedEntry(inputs.asMap(), kSeriesEntry, places.series);
  if (!series) return nullptr;
  if (series->isMap()) return nonEmptyRealSeries(placedEntry(series->asMap(), kCloseEntry, places.close));
  return nonEmptyRealSeries(series);
}

Value kernelOutput(const SeriesKernel& kernel, const double* values, Value* keptOutput) {
  // The map kept from the last time, with the kernel's own keys (the same
  // texts, so the checks end at the pointers), is written in place.
  if (keptOutput && keptOutput->isMap() && keptOutput->size() == static_cast<qsizetype>(kernel.portCount)) {
    const ValueMap& map = std::as_const(*keptOutput).asMap();
    size_t i = 0;
    while (i < kernel.portCount && QStringEqual{}(map.nth(i)->first, kernel.ports[i])) ++i;
    if (i == kernel.portCount) {
      ValueMap& out = keptOutput->mutableMap();
      for (i = 0; i < kernel.portCount; ++i) out.nth(i).value() = Value(values[i]);
      return *keptOutput;
    }
  }
  std::array<std::pair<QString, Value>, SeriesKernel::kMaxPorts> entries;
  for (size_t i = 0; i < kernel.portCount; ++i) entries[i] = {kernel.ports[i], Value(values[i])};
  Value fresh;
  return refillMap(keptOutput ? *keptOutput : fresh, std::span(entries.data(), kernel.portCount));
}

Value evaluateSeriesKernel(const BlueprintIndicatorContext& context, const SeriesKernel& kernel) {
  const int period = context.intParam(QStringLiteral("period"), kernel.fallback, kernel.min, kernel.max);
  const Value input = context.seriesInput();
  std::array<double, SeriesKernel::kMaxPorts> values{};
  kernel.compute(input.asRealSeries(), period, values.data());
  return kernelOutput(kernel, values.data(), context.keptOutput());
}

}  // namespace kw::indicators
