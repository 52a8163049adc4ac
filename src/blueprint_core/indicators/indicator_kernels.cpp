/*
 * Looks up a kernel by schema id and runs it on a context, and holds the slower paths the inline
 * templates fall back to. evaluateSeriesKernel() computes into a small array and passes it to
 * kernelOutput(), which writes into the kept map in place or comes back here to
 * freshKernelOutput(). Both rebuilding wrappers end in refillFreshKernelOutput(), which pairs the
 * numbers with the ports in kernel order.
 */
#include "blueprint_core/indicators/indicator_kernels.h"

#include "blueprint_core/indicators/indicator_context.h"
#include "foundation/kept_map.h"

#include <span>
#include <utility>

namespace kw::indicators {

const Value* detail::foundEntry(const ValueMap& map, const Key& key, std::atomic<std::uint32_t>& place) {
  const auto it = map.find(key.text(), key.hash());
  if (it == map.end()) return nullptr;
  // Stored even when the entry is null, so the next read hits this slot at once; relaxed order is
  // enough because placedEntry() checks the key there before using it.
  place.store(static_cast<std::uint32_t>(it - map.begin()), std::memory_order_relaxed);
  return it->second.isNull() ? nullptr : &it->second;
}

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

Value detail::freshKernelOutput(const SeriesKernel& kernel, const double* values, Value* keptOutput) {
  Value fresh;
  Value& out = keptOutput ? *keptOutput : fresh;
  refillFreshKernelOutput(kernel, values, out);
  return out;
}

void detail::refillFreshKernelOutput(const SeriesKernel& kernel, const double* values, Value& keptOutput) {
  std::array<std::pair<QString, Value>, SeriesKernel::kMaxPorts> entries;
  for (size_t i = 0; i < kernel.portCount; ++i) entries[i] = {kernel.ports[i], Value(values[i])};
  // Only the first portCount entries are passed on: a one-port kernel called with (x, 0.0, 0.0)
  // writes x alone.
  refillMap(keptOutput, std::span(entries.data(), kernel.portCount));
}

bool detail::refilledFreshKernelOutput(const SeriesKernel& kernel, Value& keptOutput, double first, double second,
                                       double third) {
  const std::array<double, 3> values{first, second, third};
  refillFreshKernelOutput(kernel, values.data(), keptOutput);
  return true;
}

Value evaluateSeriesKernel(const BlueprintIndicatorContext& context, const SeriesKernel& kernel) {
  const int period = context.intParam(QStringLiteral("period"), kernel.fallback, kernel.min, kernel.max);
  const Value input = context.seriesInput();
  std::array<double, SeriesKernel::kMaxPorts> values{};
  kernel.compute(input.asRealSeries(), period, values.data());
  // With 0 as the template argument the port count is read from the kernel at run time.
  return detail::kernelOutput<0>(kernel, values.data(), context.keptOutput());
}

}  // namespace kw::indicators
