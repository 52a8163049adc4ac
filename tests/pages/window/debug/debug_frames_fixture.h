#pragma once
// Runtime states and debug frames for the debug window's tests: a replay's
// series as the worker publishes them, and frames with node traces.
#include "blueprint_core/services/runtime/nodes/blueprint_runtime_node_trace.h"
#include "foundation/value.h"
#include "pages/blueprint/index/runs/blueprint_backtest_records.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace kw::test {

inline constexpr qint64 kDebugT0 = 1'700'000'000'000;
inline constexpr qint64 kDebugBarMs = 60'000;
inline const QString kDebugSymbol = QStringLiteral("BTCUSDT");

// `bars` bars of the symbol from kDebugT0, one a minute, with the first bar
// to show and the bar the runtime has reached.
inline Value debugSeriesState(qint64 bars, qint64 startIndex = 0, qint64 index = -1,
                              const QString& symbol = kDebugSymbol) {
  ValueList times, opens, highs, lows, closes;
  for (qint64 i = 0; i < bars; ++i) {
    times.push_back(Value(kDebugT0 + i * kDebugBarMs));
    opens.push_back(Value(100.0 + double(i)));
    highs.push_back(Value(110.0 + double(i)));
    lows.push_back(Value(90.0 + double(i)));
    closes.push_back(Value(101.0 + double(i)));
  }
  Value state = Value::object({{QStringLiteral("backtest.primarySymbol"), symbol},
                               {QStringLiteral("backtest.startIndex"), Value(startIndex)},
                               {QStringLiteral("backtest.time.") + symbol, Value(std::move(times))},
                               {QStringLiteral("backtest.open.") + symbol, Value(std::move(opens))},
                               {QStringLiteral("backtest.high.") + symbol, Value(std::move(highs))},
                               {QStringLiteral("backtest.low.") + symbol, Value(std::move(lows))},
                               {QStringLiteral("backtest.close.") + symbol, Value(std::move(closes))}});
  if (index >= 0) state.insert(QStringLiteral("backtest.index"), Value(index));
  return state;
}

struct TraceSpec {
  QString nodeId;
  QString schemaId = QStringLiteral("logic.compare");
  QString category = QStringLiteral("logic");
  QString phase = QStringLiteral("event_flow");
  bool eventActive = true;
  std::optional<bool> conditionMatched{};
  bool emittedIntent = false;
  bool sideEffectTriggered = false;
  Value outputs = Value::map();
};

inline runtime::BlueprintRuntimeNodeTrace debugTrace(const TraceSpec& spec) {
  runtime::BlueprintRuntimeNodeTrace trace;
  trace.nodeId = spec.nodeId;
  trace.nodeName = QStringLiteral("Node ") + spec.nodeId;
  trace.schemaId = spec.schemaId;
  trace.category = spec.category;
  trace.phase = spec.phase;
  trace.eventActive = spec.eventActive;
  trace.elapsedUs = 12;
  trace.conditionMatched = spec.conditionMatched;
  trace.emittedIntent = spec.emittedIntent;
  trace.sideEffectTriggered = spec.sideEffectTriggered;
  trace.inputs = Value::object({{QStringLiteral("value"), Value(1.5)}});
  trace.outputs = spec.outputs;
  return trace;
}

// A frame of the bar at kDebugT0 + bar minutes (or `timeMs`), with traces.
inline BlueprintBacktestDebugFrame debugFrame(qint64 bar, std::vector<runtime::BlueprintRuntimeNodeTrace> traces = {},
                                              std::optional<qint64> timeMs = {}) {
  BlueprintBacktestDebugFrame frame;
  frame.barIndex = bar;
  frame.timeMs = timeMs.value_or(kDebugT0 + bar * kDebugBarMs);
  frame.nodeTraces = std::move(traces);
  frame.runtimeSnapshot = Value::object({{QStringLiteral("barIndex"), Value(bar)}});
  return frame;
}

// Frames at the given bars, each with one condition trace.
inline std::vector<BlueprintBacktestDebugFrame> debugFramesAt(const std::vector<qint64>& bars) {
  std::vector<BlueprintBacktestDebugFrame> out;
  for (const qint64 bar : bars) {
    out.push_back(debugFrame(bar, {debugTrace({.nodeId = QStringLiteral("n%1").arg(bar), .conditionMatched = true})}));
  }
  return out;
}

}  // namespace kw::test
