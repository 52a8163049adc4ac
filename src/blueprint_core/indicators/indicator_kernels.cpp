#include "blueprint_core/indicators/indicator_kernels.h"

#include "blueprint_core/indicators/indicator_context.h"
#include "foundation/kept_map.h"

#include <cstring>
#include <span>
#include <utility>

namespace kw::indicators {
namespace {

const Key kSeriesEntry{"series"};
const Key kCloseEntry{"close"};

// The entry of `key` in `map` where the slot hint missed: found by its
// hash, and its slot kept as the next hint. Out of line, so the hit path
// below stays a few loads and compares.
[[gnu::noinline]] const Value* foundEntry(const ValueMap& map, const Key& key, std::atomic<std::uint32_t>& place) {
  const auto it = map.find(key.text(), key.hash());
  if (it == map.end()) return nullptr;
  place.store(static_cast<std::uint32_t>(it - map.begin()), std::memory_order_relaxed);
  return it->second.isNull() ? nullptr : &it->second;
}

// Whether `text` is the key's text. The input maps' keys are the ports'
// own strings, not ours, so the pointers differ: a key of four to eight
// characters ("series", "close") is compared as its first and its last four
// (overlapping) rather than through a call to memcmp.
inline bool isKeyText(const QString& text, const Key& key) {
  const qsizetype n = text.size();
  if (n != key.text().size()) return false;
  const QChar* a = text.constData();
  const QChar* b = key.text().constData();
  if (a == b) return true;
  if (n >= 4 && n <= 8) {
    const auto quad = [](const QChar* at) {
      std::uint64_t bits;
      std::memcpy(&bits, at, sizeof bits);
      return bits;
    };
    return quad(a) == quad(b) && quad(a + n - 4) == quad(b + n - 4);
  }
  return QStringEqual{}(text, key.text());
}

// The entry of `key` in `map` (null when it is missing or null), read first
// at the slot it held last: a map laid out as the last one is read without
// a hash probe.
inline const Value* placedEntry(const ValueMap& map, const Key& key, std::atomic<std::uint32_t>& place) {
  const size_t at = place.load(std::memory_order_relaxed);
  if (at < map.size()) {
    const auto& [text, value] = map.values_container()[at];
    if (isKeyText(text, key)) return value.isNull() ? nullptr : &value;
  }
  return foundEntry(map, key, place);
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

namespace {

// The series the "series" input reads as, when it is a real series as it
// stands (or the "close" entry of a candle bundle is one): the series an
// evaluator would read, without a copy. Null for any other input.
inline const Value* directSeriesInput(const Value& inputs, InputPlaces& places) {
  if (!inputs.isMap()) return nullptr;
  const Value* series = placedEntry(inputs.asMap(), kSeriesEntry, places.series);
  if (!series) return nullptr;
  if (series->isMap()) return nonEmptyRealSeries(placedEntry(series->asMap(), kCloseEntry, places.close));
  return nonEmptyRealSeries(series);
}

// The kernel's output map built anew, or refilled in `keptOutput` when that
// holds a map of other keys.
[[gnu::noinline]] Value freshKernelOutput(const SeriesKernel& kernel, const double* values, Value* keptOutput) {
  std::array<std::pair<QString, Value>, SeriesKernel::kMaxPorts> entries;
  for (size_t i = 0; i < kernel.portCount; ++i) entries[i] = {kernel.ports[i], Value(values[i])};
  Value fresh;
  return refillMap(keptOutput ? *keptOutput : fresh, std::span(entries.data(), kernel.portCount));
}

// The kernel's output map for `values`: refilled in `keptOutput` when given.
// The map kept from the last time, with the kernel's own keys (the same
// texts, so the checks end at the pointers), is written in place: only its
// numbers change from step to step.
[[gnu::always_inline]] inline Value kernelOutput(const SeriesKernel& kernel, const double* values, Value* keptOutput) {
  if (keptOutput && keptOutput->isMap()) {
    const ValueMap& map = std::as_const(*keptOutput).asMap();
    if (map.size() == kernel.portCount) {
      size_t i = 0;
      while (i < kernel.portCount && QStringEqual{}(map.values_container()[i].first, kernel.ports[i])) ++i;
      if (i == kernel.portCount) {
        ValueMap& out = keptOutput->mutableMap();
        for (i = 0; i < kernel.portCount; ++i) out.nth(i).value().assignReal(values[i]);
        return *keptOutput;
      }
    }
  }
  return freshKernelOutput(kernel, values, keptOutput);
}

}  // namespace

Value evaluateDirect(const SeriesKernel& kernel, int period, const Value& inputs, InputPlaces& places,
                     Value* keptOutput) {
  const Value* series = directSeriesInput(inputs, places);
  if (!series) return Value();
  std::array<double, SeriesKernel::kMaxPorts> values{};
  kernel.compute(series->asRealSeries(), period, values.data());
  return kernelOutput(kernel, values.data(), keptOutput);
}

Value evaluateSeriesKernel(const BlueprintIndicatorContext& context, const SeriesKernel& kernel) {
  const int period = context.intParam(QStringLiteral("period"), kernel.fallback, kernel.min, kernel.max);
  const Value input = context.seriesInput();
  std::array<double, SeriesKernel::kMaxPorts> values{};
  kernel.compute(input.asRealSeries(), period, values.data());
  return kernelOutput(kernel, values.data(), context.keptOutput());
}

}  // namespace kw::indicators
