#pragma once

// The indicators whose outputs are a few numbers computed from one series
// and their "period" parameter (momentum, rate of change, ATR, Williams %R,
// CCI, Aroon). Each is a kernel: the registry's evaluator reads its
// parameter and series from the context and runs it, and a prepared node
// reads the parameter once and hands it the series it was wired, so both
// give the same bits.

#include "blueprint_core/indicators/indicator_utils.h"
#include "foundation/kept_map.h"
#include "foundation/value.h"

#include <QString>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace kw {

class BlueprintIndicatorContext;

namespace indicators {

// Where a caller found the entries of its inputs last: a map laid out as
// the last one is read without a hash probe. Only a hint, so several
// threads may share one.
struct InputPlaces {
  std::atomic<std::uint32_t> series{0};
  std::atomic<std::uint32_t> close{0};
  // Where a keyed read of the node's inputs found a key, and the text of
  // the key there (see runtime::RuntimeNodeInputs::Place).
  struct Read {
    std::atomic<std::uint32_t> index{0};
    std::atomic<const void*> text{nullptr};
  };
  Read readSeries;
};

struct SeriesKernel {
  static constexpr size_t kMaxPorts = 3;
  // Writes one number per output port into `out`; `series` is never empty.
  using Compute = void (*)(SeriesView series, int period, double* out);
  // evaluateDirect() for this kernel: directStep() with its compute.
  using Direct = Value (*)(const SeriesKernel& kernel, int period, const Value* series, InputPlaces& places,
                           Value* keptOutput);
  // refillDirect() for this kernel: refillStep() with its compute.
  using Refill = bool (*)(const SeriesKernel& kernel, int period, const Value* series, InputPlaces& places,
                          Value& keptOutput);
  // refillKept() for this kernel: refillElements() with its compute.
  using RefillKept = void (*)(const SeriesKernel& kernel, int period, SeriesView elements, Value& keptOutput);
  Compute compute = nullptr;
  Direct direct = nullptr;
  Refill refill = nullptr;
  RefillKept refillKept = nullptr;
  int fallback = 0, min = 0, max = 0;  // of the "period" parameter
  std::array<QString, kMaxPorts> ports;
  size_t portCount = 1;
};

const SeriesKernel& momentumKernel();
const SeriesKernel& rocKernel();
const SeriesKernel& atrKernel();
const SeriesKernel& williamsRKernel();
const SeriesKernel& cciKernel();
const SeriesKernel& aroonKernel();

// The kernel of the indicator `schemaId`, or null.
const SeriesKernel* seriesKernelFor(const QString& schemaId);

// The output the kernel gives for the context's "series" input and
// "period" parameter.
Value evaluateSeriesKernel(const BlueprintIndicatorContext& context, const SeriesKernel& kernel);

// One step of a prepared node of `kernel` with its period read once:
// `series` is what its input map holds under "series" (null when it holds
// nothing there). When that is a real series as it stands (or the "close"
// entry of a candle bundle is one), the kernel's output for it, computed
// from the series in place and written into `keptOutput`'s map when given
// (only the numbers change once its layout is the kernel's). Null for any
// other input, which the evaluator's own reading handles.
inline Value evaluateDirect(const SeriesKernel& kernel, int period, const Value* series, InputPlaces& places,
                            Value* keptOutput) {
  return kernel.direct(kernel, period, series, places, keptOutput);
}

// evaluateDirect()'s step that leaves its output in `keptOutput` alone:
// true when that now holds the output evaluateDirect() would give (and
// hand back a copy of), false (`keptOutput` untouched) where that gives
// null. A caller that reads the output where it is kept takes and drops no
// share of the map.
inline bool refillDirect(const SeriesKernel& kernel, int period, const Value* series, InputPlaces& places,
                         Value& keptOutput) {
  return kernel.refill(kernel, period, series, places, keptOutput);
}

// refillDirect()'s step for a caller that has read the elements of a
// non-empty real series itself: their output left in `keptOutput`, which is
// null or a map this kernel laid out (as every way a kernel's node is
// evaluated lays out its kept map: the kernel's ports in order, whole or
// not at all).
inline void refillKept(const SeriesKernel& kernel, int period, SeriesView elements, Value& keptOutput) {
  kernel.refillKept(kernel, period, elements, keptOutput);
}

namespace detail {

inline const Key kSeriesEntry{"series"};
inline const Key kCloseEntry{"close"};

// The entry of `key` in `map` where the slot hint missed: found by its
// hash, and its slot kept as the next hint. Out of line, so the hit path
// below stays a few loads and compares.
const Value* foundEntry(const ValueMap& map, const Key& key, std::atomic<std::uint32_t>& place);

// Whether `text` is the key's text. The input maps' keys are the ports'
// own strings, not ours, so the pointers differ: a short key ("series",
// "close") is compared in line rather than through a call to memcmp
// (sameKeyText).
inline bool isKeyText(const QString& text, const Key& key) { return sameKeyText(text, key.text()); }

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

// The elements of a non-empty real series `value` holds, read from its
// storage once; empty for anything else.
inline SeriesView realSeriesElements(const Value* value) {
  if (!value || value->kind() != Value::Kind::realSeries) return {};
  const RealSeries& series = value->asRealSeries();
  return SeriesView(series.data(), series.size());
}

// The kernel's output map built anew, or refilled in `keptOutput` when that
// holds a map of other keys.
Value freshKernelOutput(const SeriesKernel& kernel, const double* values, Value* keptOutput);
// The same left in `keptOutput`, with no copy handed back.
void refillFreshKernelOutput(const SeriesKernel& kernel, const double* values, Value& keptOutput);
// refillFreshKernelOutput() for up to three values handed in registers,
// answering true: refillStep() ends in a jump to it, so that its way in
// place keeps its values in registers and saves fewer of its caller's.
bool refilledFreshKernelOutput(const SeriesKernel& kernel, Value& keptOutput, double first, double second,
                               double third);

// Whether `key` is the text of the kernel's `port`. The kept map's keys are
// copies of the ports' own texts: their blocks are compared first, without
// the checks of a text that holds none which constData() makes.
inline bool isPortText(const QString& key, const QString& port) {
  if (key.data_ptr().data() == port.data_ptr().data() && key.size() == port.size()) return true;
  return QStringEqual{}(key, port);
}

// How far refilledInPlace() checks the map it writes into.
enum class KeptLayout {
  // Any map: its size and keys are checked against the kernel's ports.
  checked,
  // Null or the kernel's own output map, laid out by this kernel (its ports
  // in order), as a kept kernel's map in the engine always is: only its
  // kind is checked.
  kernels,
};

// Whether `keptOutput` is the kernel's output map as the last time left it,
// with the kernel's own keys (the same texts, so the checks end at the
// pointers): then `values` (`Ports` of them; 0: the kernel's portCount) are
// written into it in place, as only its numbers change from step to step.
// The map is made the kept value's own before it is read: a copy made of a
// map another value shares has its entries, and the checks then read the
// map the numbers go to, with no check of the value's kind in between.
template <size_t Ports, KeptLayout layout = KeptLayout::checked>
[[gnu::always_inline]] inline bool refilledInPlace(const SeriesKernel& kernel, const double* values,
                                                   Value& keptOutput) {
  const size_t ports = Ports ? Ports : kernel.portCount;
  if (!keptOutput.isMap()) return false;
  ValueMap& out = keptOutput.mutableMap();
  if constexpr (layout == KeptLayout::checked) {
    if (out.size() != ports) return false;
    size_t i = 0;
    while (i < ports && isPortText(out.values_container()[i].first, kernel.ports[i])) ++i;
    if (i != ports) return false;
  }
  for (size_t i = 0; i < ports; ++i) out.nth(i).value().assignReal(values[i]);
  return true;
}

// The kernel's output map for `values`: refilled in `keptOutput` when
// given.
template <size_t Ports>
[[gnu::always_inline]] inline Value kernelOutput(const SeriesKernel& kernel, const double* values, Value* keptOutput) {
  if (keptOutput && refilledInPlace<Ports>(kernel, values, *keptOutput)) return *keptOutput;
  return freshKernelOutput(kernel, values, keptOutput);
}

// refillStep()'s work once it has the elements of a non-empty series.
template <SeriesKernel::Compute compute, size_t Ports, KeptLayout layout = KeptLayout::checked>
[[gnu::always_inline]] inline bool refillElements(const SeriesKernel& kernel, int period, SeriesView elements,
                                                  Value& keptOutput) {
  static_assert(Ports <= 3);
  std::array<double, Ports> values{};
  compute(elements, period, values.data());
  if (refilledInPlace<Ports, layout>(kernel, values.data(), keptOutput)) return true;
  const auto at = [&values](size_t i) { return i < Ports ? values[i] : 0.0; };
  return refilledFreshKernelOutput(kernel, keptOutput, at(0), at(1), at(2));
}

// refillStep() for a "series" input that is a map (a candle bundle): its
// "close" entry read. Out of line, as the hint's miss there is a call: the
// series' way then saves fewer registers (momentum: two for six).
template <SeriesKernel::Compute compute, size_t Ports>
[[gnu::noinline]] bool refillBundle(const SeriesKernel& kernel, int period, const ValueMap& bundle, InputPlaces& places,
                                    Value& keptOutput) {
  const SeriesView elements = realSeriesElements(placedEntry(bundle, kCloseEntry, places.close));
  if (elements.empty()) return false;
  return refillElements<compute, Ports>(kernel, period, elements, keptOutput);
}

}  // namespace detail

// The Refill of a kernel that computes with `compute` into `Ports` outputs:
// evaluateDirect()'s step with the computation inlined, so that a kernel of
// a few loads is not a call and a round trip through memory more, and its
// output left in `keptOutput`. It reads the "series" input as it stands
// when that is a real series (or the "close" entry of a candle bundle is
// one), without a copy; anything else gives false.
template <SeriesKernel::Compute compute, size_t Ports>
[[gnu::flatten]] bool refillStep(const SeriesKernel& kernel, int period, const Value* series, InputPlaces& places,
                                 Value& keptOutput) {
  if (!series) return false;
  if (series->isMap()) return detail::refillBundle<compute, Ports>(kernel, period, series->asMap(), places, keptOutput);
  const SeriesView elements = detail::realSeriesElements(series);
  if (elements.empty()) return false;
  return detail::refillElements<compute, Ports>(kernel, period, elements, keptOutput);
}

// The RefillKept of the same kernel (see refillKept()): its map's keys are
// not checked.
template <SeriesKernel::Compute compute, size_t Ports>
[[gnu::flatten]] void refillKeptStep(const SeriesKernel& kernel, int period, SeriesView elements, Value& keptOutput) {
  detail::refillElements<compute, Ports, detail::KeptLayout::kernels>(kernel, period, elements, keptOutput);
}

// The Direct of the same kernel: refillStep() with a copy of the kept map
// handed back (made in line too: flattened), or a map of its own when no
// kept map is given.
template <SeriesKernel::Compute compute, size_t Ports>
[[gnu::flatten]] Value directStep(const SeriesKernel& kernel, int period, const Value* series, InputPlaces& places,
                                  Value* keptOutput) {
  if (!keptOutput) {
    Value fresh;
    if (!kernel.refill(kernel, period, series, places, fresh)) return Value();
    return fresh;
  }
  if (!refillStep<compute, Ports>(kernel, period, series, places, *keptOutput)) return Value();
  return *keptOutput;
}

}  // namespace indicators
}  // namespace kw
