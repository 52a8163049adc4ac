#pragma once

// What one indicator evaluation sees: the node's id, parameters and inputs,
// and the step's runtime state, where per-node histories and scalar state
// carry over to the next step. A context lives for one evaluation, holds
// references and owns nothing.

#include "foundation/value.h"

#include <QString>

#include <initializer_list>
#include <utility>

namespace kw {

namespace indicators {

// Lenient conversions: bad input gives the fallback, nothing throws.
//
// A number as a double; a text trimmed and parsed as a decimal number
// ("NaN" and "Infinity" included); true 1.0, false 0.0.
double parseDouble(const Value& value, double fallback);
// An integer as it is, another number truncated toward zero (a NaN or
// infinite one gives the fallback, a huge one saturates); a text of decimal
// or 0x hexadecimal digits; true 1, false 0.
qint64 parseInt(const Value& value, qint64 fallback);

// 100.0, 101.0, 102.0: what an unconnected series port reads as.
Value defaultSeriesFallback();
// A series as a real-series value, never a copy of a real series it was
// given: a map gives its first present entry of the trimmed lower-cased
// `source`, `source`, "close", "series", "closes" (parsed with an empty
// fallback, and later keys are not tried); a list of numbers is taken whole;
// any other list keeps the elements that parse to numbers. Anything else, or
// an empty result, gives `fallback`, which must hold a real series.
Value parseSeries(const Value& value, const Value& fallback, const QString& source);
// The history under `key` as a real-series value. A real series stored there
// is returned itself, so appends change the state in place; another list is
// converted (dropping elements that are not numbers) and stored back;
// anything else gives a new empty series and stores nothing.
Value readStateSeries(Value& state, const QString& key);

}  // namespace indicators

class BlueprintIndicatorContext {
 public:
  // Histories keep the newest this many values.
  static constexpr size_t kMaxHistory = 400;

  // `params` and `inputs` are maps (anything else reads as empty);
  // `runtimeState` is the step's working state map.
  // `keptOutput`, when given, is a map the caller keeps for this node
  // between evaluations (see refillMap()): output() refills it.
  BlueprintIndicatorContext(const QString& nodeId, const Value& params, const Value& inputs, Value& runtimeState,
                            Value* keptOutput = nullptr)
      : nodeId_(nodeId), params_(params), inputs_(inputs), runtimeState_(runtimeState), keptOutput_(keptOutput) {}

  const QString& nodeId() const { return nodeId_; }
  const Value& params() const { return params_; }
  const Value& inputs() const { return inputs_; }
  Value& runtimeState() const { return runtimeState_; }
  Value* keptOutput() const { return keptOutput_; }

  // The parameter read leniently, then raised to `min`, then lowered to
  // `max` (a NaN passes both unchanged).
  double doubleParam(const QString& key, double fallback, double min, double max) const;
  int intParam(const QString& key, int fallback, int min, int max) const;

  // The "series" input as a real-series value, never empty.
  Value seriesInput() const;
  // seriesInput() for an input map that holds `series` under "series" (a
  // null one: it holds nothing there).
  static Value seriesInputOf(const Value& series);

  // Close, high and low for the nodes that read all three: each from its own
  // port when that holds a value, else from "series" (so a candle bundle
  // there supplies all three and a plain list serves as each). Close falls
  // back to 100.0, 101.0, 102.0, high and low to the close.
  struct PriceSeries {
    Value close;
    Value high;
    Value low;
  };
  PriceSeries priceInputs() const;

  Value stateSeries(const QString& key) const { return indicators::readStateSeries(runtimeState_, key); }
  // Appends one value to the history under `key`, keeps the newest
  // kMaxHistory and stores it; the returned value shares the stored series.
  Value appendStateValue(const QString& key, double value) const;

  // The evaluation's output map: Value::object(entries), through the kept
  // map when the caller gave one.
  Value output(std::initializer_list<std::pair<QString, Value>> entries) const;

 private:
  const QString& nodeId_;
  const Value& params_;
  const Value& inputs_;
  Value& runtimeState_;
  Value* keptOutput_;
};

}  // namespace kw
