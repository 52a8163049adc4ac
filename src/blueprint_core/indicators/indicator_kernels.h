#pragma once

// The indicators whose outputs are a few numbers computed from one series
// and their "period" parameter (momentum, rate of change, ATR, Williams %R,
// CCI, Aroon). Each is a kernel: the registry's evaluator reads its
// parameter and series from the context and runs it, and a prepared node
// reads the parameter once and hands it the series it was wired, so both
// give the same bits.

#include "blueprint_core/indicators/indicator_utils.h"
#include "foundation/value.h"

#include <QString>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace kw {

class BlueprintIndicatorContext;

namespace indicators {

struct SeriesKernel {
  static constexpr size_t kMaxPorts = 3;
  // Writes one number per output port into `out`; `series` is never empty.
  using Compute = void (*)(SeriesView series, int period, double* out);
  Compute compute = nullptr;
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

// Where a caller found the entries of its inputs last: a map laid out as
// the last one is read without a hash probe. Only a hint, so several
// threads may share one.
struct InputPlaces {
  std::atomic<std::uint32_t> series{0};
  std::atomic<std::uint32_t> close{0};
};

// One step of a prepared node of `kernel` with its period read once: when
// the "series" input is a real series as it stands (or the "close" entry of
// a candle bundle is one), the kernel's output for it, computed from the
// series in place and written into `keptOutput`'s map when given (only the
// numbers change once its layout is the kernel's). Null for any other
// input, which the evaluator's own reading handles.
Value evaluateDirect(const SeriesKernel& kernel, int period, const Value& inputs, InputPlaces& places,
                     Value* keptOutput);

}  // namespace indicators
}  // namespace kw
