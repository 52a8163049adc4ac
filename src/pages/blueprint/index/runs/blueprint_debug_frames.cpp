#include "pages/blueprint/index/runs/blueprint_debug_frames.h"

#include "blueprint_app/services/backtest/blueprint_backtest_replay_stats.h"
#include "blueprint_core/services/runtime/runtime_values.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kw::blueprint_debug_frames {

namespace {

const QString kIndex = QStringLiteral("backtest.index");
const QString kPrimarySymbol = QStringLiteral("backtest.primarySymbol");
const QString kScene = QStringLiteral("chart.visual.scene");
const QString kTimeMs = QStringLiteral("timeMs");
const QString kLayers = QStringLiteral("layers");
const QString kNodes = QStringLiteral("nodes");
const QString kPositionPrefix = QStringLiteral("position.");

// Element i (below the size) of a list or series, read as the runtime's list
// conversions read it (unreadable elements 0), without copying a series:
// a snapshot reads one bar of the whole history once per batch.
double doubleAt(const Value& list, size_t i) { return backtest_replay::toDouble(runtime::listElement(list, i), 0.0); }
qint64 intAt(const Value& list, size_t i) { return backtest_replay::toInt(runtime::listElement(list, i), 0); }

size_t listSize(const Value& list) { return runtime::isListLike(list) ? static_cast<size_t>(list.size()) : 0; }

bool isContainer(const Value& value) { return runtime::isListLike(value) || value.isMap(); }

qint64 stateIndex(const Value& state, qint64 fallback) { return backtest_replay::toInt(state.get(kIndex), fallback); }

}  // namespace

bool isDebugVariableKey(const QString& key) {
  static const std::array<QString, 7> prefixes = {
      QStringLiteral("var."),    QStringLiteral("state."), QStringLiteral("counter."), QStringLiteral("gate."),
      QStringLiteral("signal."), QStringLiteral("event."), QStringLiteral("risk.")};
  return std::any_of(prefixes.begin(), prefixes.end(), [&](const QString& prefix) { return key.startsWith(prefix); });
}

Value compactDebugValue(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::null:
    case Value::Kind::boolean:
    case Value::Kind::integer:
    case Value::Kind::real:
    case Value::Kind::bigInteger:
    case Value::Kind::string:
      return value;
    case Value::Kind::list:
    case Value::Kind::realSeries:
    case Value::Kind::intSeries: {
      const size_t count = listSize(value);
      if (count > static_cast<size_t>(kMaxCompactContainerSize)) {
        return QStringLiteral("[list:%1]").arg(count);
      }
      Value out = Value::list();
      for (size_t i = 0; i < count; ++i) out.append(compactDebugValue(runtime::listElement(value, i)));
      return out;
    }
    case Value::Kind::map: {
      if (value.size() > kMaxCompactContainerSize) return QStringLiteral("[map:%1]").arg(value.size());
      Value out = Value::map();
      for (const auto& [key, member] : value.asMap()) out.insert(key, compactDebugValue(member));
      return out;
    }
    case Value::Kind::secret:
      return value.toString();  // "***", never the plain text
    case Value::Kind::object:
      break;
  }
  return textForm(value);
}

Value buildChartDebugSummary(const Value& scene) {
  if (!scene.isMap()) return Value::object({{"hasScene", false}, {"layerCount", 0}, {"nodeCount", 0}});
  const Value& layers = scene.get(kLayers);
  qint64 layerCount = 0;
  qint64 nodeCount = 0;
  if (layers.isList()) {
    layerCount = layers.size();
    for (const Value& layer : layers.asList()) {
      if (layer.isMap() && layer.get(kNodes).isList()) nodeCount += layer.get(kNodes).size();
    }
  }
  return Value::object({{"hasScene", true}, {"layerCount", layerCount}, {"nodeCount", nodeCount}});
}

double resolveCurrentPriceForSymbol(const Value& state, const QString& symbol) {
  const Value& close = state.get(QStringLiteral("backtest.close.") + symbol);
  const Value& closes = close.isNull() ? state.get(QStringLiteral("backtest.series.") + symbol) : close;
  const size_t count = listSize(closes);
  if (count == 0) return 0.0;
  const qint64 last = static_cast<qint64>(count) - 1;
  return doubleAt(closes, static_cast<size_t>(std::clamp(stateIndex(state, last), qint64{0}, last)));
}

qint64 resolveTimeMs(qint64 index, const Value& state, const QString& symbol) {
  if (symbol.isEmpty() || index < 0) return 0;
  const Value& times = state.get(QStringLiteral("backtest.time.") + symbol);
  const size_t count = listSize(times);
  if (count == 0) return 0;
  return intAt(times, static_cast<size_t>(std::min(index, static_cast<qint64>(count) - 1)));
}

Value buildRuntimeSnapshot(const Value& state) {
  const qint64 barIndex = stateIndex(state, -1);
  const QString symbol = runtime::valueText(state.get(kPrimarySymbol)).trimmed().toUpper();

  Value stats = Value::map();
  for (const char* name :
       {"realizedPnl", "unrealizedPnl", "totalFees", "equity", "maxDrawdownPct", "winTrades", "lossTrades"}) {
    const QString key = QString::fromLatin1(name);
    stats.insert(key, backtest_replay::toDouble(state.get(QStringLiteral("stats.") + key), 0.0));
  }

  // Large lists and maps would make every frame of a long replay heavy.
  Value positions = Value::map();
  Value variables = Value::map();
  for (const auto& [key, value] : state.asMap()) {
    const bool position = key.startsWith(kPositionPrefix);
    if (!position && !isDebugVariableKey(key)) continue;
    if (isContainer(value) && value.size() > kMaxSnapshotContainerSize) continue;
    (position ? positions : variables).insert(key, compactDebugValue(value));
  }

  Value snapshot = Value::map();
  snapshot.insert(QStringLiteral("barIndex"), barIndex);
  snapshot.insert(kTimeMs, resolveTimeMs(barIndex, state, symbol));
  snapshot.insert(QStringLiteral("primarySymbol"), symbol);
  snapshot.insert(QStringLiteral("currentPrice"), resolveCurrentPriceForSymbol(state, symbol));
  snapshot.insert(QStringLiteral("stats"), std::move(stats));
  snapshot.insert(QStringLiteral("positions"), std::move(positions));
  snapshot.insert(QStringLiteral("variables"), std::move(variables));
  snapshot.insert(QStringLiteral("chart"), buildChartDebugSummary(state.get(kScene)));
  return snapshot;
}

void appendFrames(BlueprintBacktestDebugFrames& frames,
                  const std::vector<runtime::BlueprintRuntimeExecuteResult>& results, const Value& state) {
  // One snapshot for the whole batch, taken only when a step is kept.
  Value snapshot;
  for (const runtime::BlueprintRuntimeExecuteResult& result : results) {
    if (result.nodeTraces.empty() && result.orderIntents.empty() && result.diagnostics.empty()) continue;
    if (snapshot.isNull()) snapshot = buildRuntimeSnapshot(state);
    BlueprintBacktestDebugFrame frame{
        .timeMs = result.timeMs >= 1 ? result.timeMs : backtest_replay::toInt(snapshot.get(kTimeMs), 0),
        .barIndex = result.barIndex >= 0 ? result.barIndex : stateIndex(state, -1),
        .nodeTraces = result.nodeTraces,
        .orderIntents = result.orderIntents,
        .diagnostics = result.diagnostics,
        .runtimeSnapshot = snapshot,
    };
    // A step recorded again takes the place of the newest as a new frame:
    // whoever holds the old one (the debug window) sees it changed.
    const BlueprintBacktestDebugFrame* newest = frames.empty() ? nullptr : &std::as_const(frames).back();
    if (newest != nullptr && newest->barIndex == frame.barIndex && newest->timeMs == frame.timeMs) {
      frames.replaceBack(std::move(frame));
    } else {
      frames.push_back(std::move(frame));
    }
  }
  if (frames.size() > kMaxFrames) frames.eraseFront(frames.size() - kMaxFrames);
}

}  // namespace kw::blueprint_debug_frames
