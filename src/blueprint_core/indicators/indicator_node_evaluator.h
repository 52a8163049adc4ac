#pragma once

// One indicator node of a prepared plan: its evaluator resolved and its
// parameters read once. The series nodes (SMA, RSI, VWAP, Bollinger,
// Donchian, EMA, MACD, Keltner, KAMA, supertrend) also keep the input they
// last saw and their output series. When the next input is the same window
// moved on by a bar, grown by new bars, or with only its newest bars
// changed, the windowed ones recompute only the elements whose windows
// changed; EMA, MACD, KAMA and the supertrend (and the Keltner node's
// middle line), whose elements each follow from the one before, continue
// from the elements of a start they share with the kept input (a window
// that moved on starts them afresh). An input whose stamp (seriesStamp)
// says it continues the kept one is taken at its word, without reading
// either. Every reused element was computed from the same values by the
// same routine, so the output equals the landed evaluator's to the last
// bit; no running form is used. The input is held, not copied: a series
// that another value holds is never written. The single-series kernels
// (momentum, rate of change, ATR, Williams %R, CCI, Aroon) read their
// period once and take the wired series as it stands, without the
// context's lookups and copies. Both read only their "series" input: given
// the node's inputs read by key, they take it straight from the source's
// output, with no input map made for them. The ADX node reads its period
// once too and takes its wired close, high and low so; its Wilder
// recurrence starts at the window's first bar, so each window is computed
// whole.

#include "blueprint_core/indicators/indicator_kernels.h"
#include "blueprint_core/indicators/indicator_registry.h"
#include "blueprint_core/indicators/indicator_utils.h"
#include "blueprint_core/services/runtime/nodes/runtime_node_inputs.h"
#include "foundation/value.h"

#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <mutex>

namespace kw {

class BlueprintIndicatorNodeEvaluator {
 public:
  // Null when `schemaId` names no indicator.
  static std::shared_ptr<BlueprintIndicatorNodeEvaluator> create(const QString& schemaId, const QString& nodeId,
                                                                 const Value& params);

  // What BlueprintIndicatorRegistry::evaluateNode gives for this node. Safe
  // from several threads: a caller that finds the kept window busy takes the
  // plain path. `keptOutput`: the caller's kept map for this node's outputs
  // (see BlueprintIndicatorContext), or null. `read`, when given, is what
  // the node's input map would hold, read by key in place of `inputs`
  // (which is then not read): only for a node that readsInputsByKey().
  // A kernel read by key takes its wired "series" in line where the view
  // still has it at the place found last: a kernel step is a few
  // nanoseconds, and the calls around it showed in it.
  Value evaluate(const Value& inputs, Value& runtimeState, Value* keptOutput = nullptr,
                 const runtime::RuntimeNodeInputs* read = nullptr) {
    if (form_ != Form::kernel || !read) return evaluateOther(inputs, runtimeState, keptOutput, read);
    return evaluateKernelRead(*read, runtimeState, keptOutput);
  }
  // Whether evaluate() reads its inputs by key when given a read: the
  // kernels and the series nodes, whose evaluators read nothing but their
  // "series" input, and the ADX node, whose evaluator reads its prices; the
  // others read the whole map.
  bool readsInputsByKey() const { return form_ != Form::plain; }
  // A kernel node's step given the value its "series" input reads (its
  // wired source's output as it stands): evaluate()'s output for inputs
  // that read so, or null where evaluate() would take the evaluator's own
  // way instead (an input the kernel does not take as it stands), which
  // evaluate() then does. A caller that has the wired value at hand reads
  // no input by key. Only for a kernel node (form() kernel).
  Value evaluateKernelSeries(const Value& series, Value* keptOutput) const {
    return indicators::evaluateDirect(*kernel_, period_, series.isNull() ? nullptr : &series, places_, keptOutput);
  }
  // The same step with its output left in `keptOutput`: true when that now
  // holds what evaluateKernelSeries() would hand back a copy of, false
  // (`keptOutput` untouched) where that gives null.
  // Out of line: in the prepared indicator's whole way, which most nodes
  // take, its call is cheaper than the registers it needs there.
  [[gnu::noinline]] bool refillKernelSeries(const Value& series, Value& keptOutput) const {
    return indicators::refillDirect(*kernel_, period_, series.isNull() ? nullptr : &series, places_, keptOutput);
  }
  // The same for a kept kernel's step, which has read the elements of a
  // non-empty real series itself: their output left in `keptOutput`.
  void refillKernelElements(indicators::SeriesView elements, Value& keptOutput) const {
    indicators::refillKept(*kernel_, period_, elements, keptOutput);
  }

  // The state keys of the indicators whose evaluators read back what they
  // wrote at the previous evaluation (the supertrend only writes its keys);
  // empty for the others.
  static QStringList heldStateKeys(const QString& schemaId, const QString& nodeId);
  const QStringList& heldStateKeys() const { return heldStateKeys_; }

  enum class Form { plain, kernel, sma, rsi, vwap, bands, donchian, ema, macd, keltner, kama, supertrend, adx };
  Form form() const { return form_; }

  BlueprintIndicatorNodeEvaluator(BlueprintIndicatorRegistry::Evaluator evaluator, Form form, QString nodeId,
                                  Value params, int period);

 private:
  // Real-series values; none is written while another value holds it.
  struct Window {
    Value input;   // what the series below were computed from, unless its stamp followed it
    SeriesStamp stamp;  // the input's stamp and size when they were computed
    size_t size = 0;
    // The series output, the middle line of a channel, the MACD line or the
    // supertrend's line.
    Value first;
    // A band node's deviation, the Keltner node's width, the MACD signal or
    // the supertrend's ATR.
    Value second;
    Value upper;  // the outer lines of a channel node
    Value lower;
    Value third;  // the MACD histogram or the supertrend's trend
    // The MACD node's averages and the supertrend's bands after the last
    // two elements of their lines.
    indicators::MacdAverages averages;
    indicators::SupertrendBands bands;
    Value output;  // the last output, from the series above
  };

  Value evaluateOther(const Value& inputs, Value& runtimeState, Value* keptOutput,
                      const runtime::RuntimeNodeInputs* read);
  Value evaluatePlain(const Value& inputs, Value& runtimeState, Value* keptOutput) const;
  Value evaluateKernel(const Value& inputs, Value& runtimeState, Value* keptOutput) const;
  // A function of its own, so that its output is built where evaluate()'s
  // goes, not moved there.
  [[gnu::always_inline]] Value evaluateKernelRead(const runtime::RuntimeNodeInputs& read, Value& runtimeState,
                                                  Value* keptOutput) const {
    Value out = evaluateKernelSeries(placedSeries(read), keptOutput);
    if (out.isNull()) out = evaluatePlain(read.map(), runtimeState, keptOutput);
    return out;
  }
  // The "series" input read by key, first at the place it held last.
  const Value& placedSeries(const runtime::RuntimeNodeInputs& read) const {
    const runtime::RuntimeNodeInputs::Place place{places_.readSeries.index.load(std::memory_order_relaxed),
                                                  places_.readSeries.text.load(std::memory_order_relaxed)};
    if (const Value* wired = read.placedWire(place)) return *wired;
    return seriesRead(read);
  }
  Value outputOf(const Window& window) const;
  const Value& seriesRead(const runtime::RuntimeNodeInputs& read) const;
  // The input under `key` read by key, first at `place`, where it stood
  // the last time.
  static const Value& placedRead(const runtime::RuntimeNodeInputs& read, const Key& key,
                                 indicators::InputPlaces::Read& place);
  Value evaluateAdx(const Value& inputs, Value& runtimeState, Value* keptOutput,
                    const runtime::RuntimeNodeInputs* read) const;

  BlueprintIndicatorRegistry::Evaluator evaluator_;
  Form form_;
  QString nodeId_;
  Value params_;
  int period_;
  // The other periods: MACD's fast, slow and signal ones; KAMA's fast and
  // slow ones and its slope's look-back (period_ is its efficiency ratio's).
  std::array<int, 3> periods_{};
  int keltnerEmaPeriod_ = 0;  // the Keltner node's middle line; period_ is its width's
  double multiplier_ = 0.0;   // the Keltner node's and the supertrend's
  const indicators::SeriesKernel* kernel_ = nullptr;
  mutable indicators::InputPlaces places_;
  // Where the ADX node's keyed reads found "close", "high" and "low".
  mutable std::array<indicators::InputPlaces::Read, 3> pricePlaces_;
  QStringList heldStateKeys_;
  std::mutex mutex_;
  std::unique_ptr<Window> window_;
};

}  // namespace kw
