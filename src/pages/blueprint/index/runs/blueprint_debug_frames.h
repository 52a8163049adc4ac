#pragma once
// The step frames a debug replay records and the compact runtime snapshot
// they carry: pure functions over the runtime state of one blueprint.
#include "blueprint_core/services/runtime/blueprint_runtime_execute_result.h"
#include "foundation/value.h"
#include "pages/blueprint/index/runs/blueprint_backtest_records.h"

#include <QString>

#include <vector>

namespace kw::blueprint_debug_frames {

// Frames kept per blueprint; older ones are dropped.
inline constexpr size_t kMaxFrames = 1200;
// A position or variable list or map above this size stays out of a snapshot.
inline constexpr qsizetype kMaxSnapshotContainerSize = 32;
// Inside a snapshot, lists and maps above this size become a short text.
inline constexpr qsizetype kMaxCompactContainerSize = 16;

// The keys a snapshot's "variables" take: "var.", "state.", "counter.",
// "gate.", "signal.", "event." and "risk.".
bool isDebugVariableKey(const QString& key);

// Scalars as they are; lists (series too) and maps compacted at every
// depth, those above the compact size replaced by "[list:n]" / "[map:n]";
// anything else in its text form.
Value compactDebugValue(const Value& value);

// "hasScene", "layerCount" and "nodeCount" of a chart scene.
Value buildChartDebugSummary(const Value& scene);

// The symbol's close at "backtest.index" (its last when unreadable),
// clamped to the closes ("backtest.close." + symbol, else
// "backtest.series." + symbol); 0 without closes.
double resolveCurrentPriceForSymbol(const Value& state, const QString& symbol);

// The symbol's bar time at the index clamped to "backtest.time." + symbol;
// 0 for no symbol, a negative index or no times.
qint64 resolveTimeMs(qint64 index, const Value& state, const QString& symbol);

// Bar, time, symbol, price, statistics, positions, variables and the chart
// summary of the state, in that order.
Value buildRuntimeSnapshot(const Value& state);

// Appends the frames of one batch of step results to `frames` (see
// BlueprintController::appendBacktestDebugFrames).
void appendFrames(BlueprintBacktestDebugFrames& frames,
                  const std::vector<runtime::BlueprintRuntimeExecuteResult>& results, const Value& state);

}  // namespace kw::blueprint_debug_frames
