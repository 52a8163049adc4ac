#include "blueprint_core/services/runtime/blueprint_runtime_service.h"

#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/chart_scene/blueprint_runtime_chart_nodes.h"
#include "blueprint_core/services/runtime/events/runtime_event_queues.h"
#include "blueprint_core/services/runtime/matching/runtime_live_matcher.h"
#include "blueprint_core/services/runtime/matching/runtime_order_intents.h"
#include "blueprint_core/services/runtime/matching/runtime_performance_stats.h"
#include "blueprint_core/services/runtime/matching/runtime_simulated_matcher.h"
#include "blueprint_core/services/runtime/runtime_placed_entry.h"
#include "blueprint_core/services/runtime/runtime_state.h"
#include "blueprint_core/services/runtime/runtime_step.h"
#include "blueprint_core/services/runtime/runtime_symbols.h"
#include "blueprint_core/services/runtime/runtime_values.h"
#include "common/i18n/translation.h"
#include "foundation/vector_state.h"

#include <QScopeGuard>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace kw::runtime {

using detail::RuntimeStep;

namespace {

// Where the step's context texts stood in the state the last time (see
// placedGet): the thread's steps mostly carry one run's state on.
struct ContextPlaces {
  std::uint32_t blueprintId = 0, runtimeMode = 0, marketType = 0, contractMode = 0;
  // The entries a backtest step reads at every step.
  std::uint32_t backtestInterval = 0, backtestIndex = 0, matcherInfoLogged = 0;
};
ContextPlaces& contextPlaces() {
  thread_local ContextPlaces places;
  return places;
}

// After a step: every output slot made null, and the values that hold
// anything of the kept output maps that may hold any (`held`) let go of.
// Flattened: most of what goes is a share of a map or a series, whose drop
// is then made in line instead of a call for each value. A kept kernel
// leaves its slot null: a null slot is only read.
[[gnu::flatten]] void releaseStepOutputs(std::vector<Value>& outputs, std::vector<Value>& outputMaps,
                                         const std::vector<int>& held) {
  for (Value& output : outputs)
    if (!output.isNull()) emptyValue(output);
  for (const int entry : held) releaseHeldValues(outputMaps[static_cast<size_t>(entry)]);
}

}  // namespace

BlueprintRuntimeService::BlueprintRuntimeService(const BlueprintRuntimeGatewayService& gateway,
                                                 const BlueprintRuntimeChartExtension& chart, const Clock& clock,
                                                 BlueprintNodeCatalog& catalog)
    : catalog_(catalog), gateway_(gateway), chart_(chart), clock_(clock) {}

BlueprintRuntimeService::BlueprintRuntimeService(const BlueprintRuntimeGatewayService& gateway, const Clock& clock,
                                                 BlueprintNodeCatalog& catalog)
    : BlueprintRuntimeService(gateway, BlueprintRuntimeChartNodes::shared(), clock, catalog) {}

QCoro::Task<BlueprintRuntimeExecuteResult> BlueprintRuntimeService::executeOnce(CompiledBlueprintPtr plan,
                                                                               bool debugTrace, QString mode,
                                                                               Value state,
                                                                               std::optional<qint64> nowMs) {
  auto task = executeOnce(GraphEvaluation{}, std::move(plan), debugTrace, std::move(mode), std::move(state), nowMs);
  std::optional<BlueprintRuntimeExecuteResult> result = co_await std::move(task);
  co_return std::move(*result);
}

QCoro::Task<std::optional<BlueprintRuntimeExecuteResult>> BlueprintRuntimeService::executeOnce(
    GraphEvaluation evaluation, CompiledBlueprintPtr plan, bool debugTrace, QString mode, Value state,
    std::optional<qint64> nowMs) {
  RuntimeStep step;
  step.plan = plan.get();
  step.debugTrace = debugTrace;
  step.mode = std::move(mode);
  step.requestedNowMs = nowMs;
  step.state = std::move(state);
  // Only the gateway's part of a new plan is resolved here; its graphs are
  // prepared where they are evaluated, which may be another thread.
  const RuntimePreparedPlanPtr prepared = cache_.lookup(plan, gateway_);
  if (auto early = beginStep(step, *prepared)) co_return std::move(*early);
  const auto prepareAndEvaluate = [this, &step, prepared] {
    usePrepared(step, *prepared);
    evaluateGraphs(step);
  };
  if (step.isBacktest()) {
    usePrepared(step, *prepared);
    co_return runBacktest(step);
  }

  step.context() = gateway_.resolveContext(step.plan->document->metadata(), step.mode, step.state);
  QStringList symbols = collectRuntimeSymbols(step, prepared->staticSymbols());
  auto snapshot = gateway_.buildMarketSnapshot(step.context(), prepared->ohlcvRequests(), std::move(symbols));
  step.snapshot = co_await std::move(snapshot);
  addSnapshotDiagnostics(step);
  if (evaluation) {
    auto handed = evaluation(prepareAndEvaluate);
    const bool goesOn = co_await std::move(handed);
    if (!goesOn) co_return std::nullopt;
  } else {
    prepareAndEvaluate();
  }
  if (step.isLive()) {
    co_await matchLive(step);
  } else {
    matchSimulated(step);
  }
  co_return finishStep(step);
}

BlueprintRuntimeExecuteResult BlueprintRuntimeService::executeBacktestStep(const CompiledBlueprintPtr& plan,
                                                                          bool debugTrace, const Value& state,
                                                                          std::optional<qint64> nowMs) {
  return backtestStep(plan, debugTrace, Value(state), false, nowMs);
}

BlueprintRuntimeExecuteResult BlueprintRuntimeService::executeBacktestStep(const CompiledBlueprintPtr& plan,
                                                                          bool debugTrace, Value&& state,
                                                                          std::optional<qint64> nowMs) {
  return backtestStep(plan, debugTrace, std::move(state), true, nowMs);
}

BlueprintRuntimeExecuteResult BlueprintRuntimeService::backtestStep(const CompiledBlueprintPtr& plan, bool debugTrace,
                                                                    Value&& state, bool givenUp,
                                                                    std::optional<qint64> nowMs) {
  // The step reads the kept empty snapshot where it is, so a backtest makes
  // and frees no snapshot maps at each bar. While none is kept (a step
  // left it changed) the step is given a new one, which is kept in its
  // place if it stays empty.
  const bool borrowed = emptySnapshotKept_;
  RuntimeStep step =
      borrowed ? RuntimeStep(emptySnapshot_, backtestContext_.context, std::move(state))
               : RuntimeStep(BlueprintRuntimeMarketSnapshot::empty(), backtestContext_.context, std::move(state));
  emptySnapshotKept_ = false;
  static_assert(std::is_nothrow_move_constructible_v<BlueprintRuntimeMarketSnapshot>,
                "the kept snapshot is rebuilt in place, which must not throw");
  const auto handBack = qScopeGuard([&] {
    if (!step.snapshot.isEmpty()) return;
    if (!borrowed) {
      std::destroy_at(&emptySnapshot_);
      std::construct_at(&emptySnapshot_, std::move(step.snapshot));
    }
    emptySnapshotKept_ = true;
  });
  step.plan = plan.get();
  step.debugTrace = debugTrace;
  step.mode = detail::RuntimeMode::backtestMode();
  step.requestedNowMs = nowMs;
  step.stateGivenUp = givenUp;
  const RuntimePreparedPlanPtr prepared = cache_.lookup(plan, gateway_);
  if (auto early = beginStep(step, *prepared)) return std::move(*early);
  usePrepared(step, *prepared);
  return runBacktest(step);
}

BlueprintRuntimeExecuteResult BlueprintRuntimeService::runBacktest(RuntimeStep& step) {
  useBacktestContext(step);
  evaluateGraphs(step);
  matchSimulated(step);
  return finishStep(step);
}

std::optional<BlueprintRuntimeExecuteResult> BlueprintRuntimeService::beginStep(RuntimeStep& step,
                                                                              const RuntimePreparedPlan& prepared) {
  // The last step's matching hashed symbol names in a QSet, which leaves the
  // vector registers' upper halves in use: the indicators' SSE arithmetic
  // would run slower for the whole step (see clearUpperVectorState).
  clearUpperVectorState();
  step.nowMs = step.requestedNowMs ? *step.requestedNowMs : clock_.nowMs();
  step.scratch = &scratch_;
  if (!prepared.hasMainGraph()) {
    BlueprintRuntimeExecuteResult early;
    early.timeMs = step.nowMs;
    early.trigger = step.trigger;
    early.diagnostics = {
        BlueprintRuntimeDiagnostic::error(tr(QStringLiteral("blueprint_runtime_main_graph_context_missing")))};
    early.nextRuntimeState = stepState(step.state);
    return early;
  }
  step.state = step.stateGivenUp ? stepState(std::move(step.state)) : stepState(std::as_const(step.state));
  ContextPlaces& places = contextPlaces();
  writeStateText(step.state, keys::contextBlueprintId, step.plan->document->id(), places.blueprintId);
  writeStateText(step.state, keys::contextRuntimeMode, step.mode.text(), places.runtimeMode);
  return std::nullopt;
}

void BlueprintRuntimeService::usePrepared(RuntimeStep& step, const RuntimePreparedPlan& prepared) {
  step.prepared = prepared.context(*step.plan, catalog_);
  // Known by its owner, as a weak pointer is without locking it.
  if (scratch_.inputsPlan.owner_before(step.prepared) || step.prepared.owner_before(scratch_.inputsPlan)) {
    scratch_.inputs.assign(static_cast<size_t>(step.prepared->entryCount), Value());
    scratch_.layouts.assign(static_cast<size_t>(step.prepared->entryCount), {});
    scratch_.outputMaps.assign(static_cast<size_t>(step.prepared->entryCount), Value());
    scratch_.families.assign(static_cast<size_t>(step.prepared->entryCount), 0);
    scratch_.ports.assign(static_cast<size_t>(step.prepared->entryCount), {});
    // The port places and the room for wired values are sized here, once
    // for the plan: a node's step then checks no size.
    size_t mostWires = 0;
    for (const RuntimeGraphContext& graph : step.prepared->graphContexts)
      for (const RuntimeNodeEntry& entry : graph.dataEntries) {
        std::vector<RuntimeRunScratch::PortSeen>& wires = scratch_.ports[static_cast<size_t>(entry.entrySlot)].wires;
        wires.resize(entry.incomingData.size());
        for (size_t w = 0; w < wires.size(); ++w) wires[w].slot = entry.wireInputs[w].sourceSlot;
        mostWires = std::max(mostWires, entry.incomingData.size());
      }
    scratch_.wireValues.assign(mostWires, nullptr);
    for (const RuntimeGraphContext& graph : step.prepared->graphContexts) knowKeptKernels(scratch_.families, graph);
    scratch_.eventSources.clear();
    if (const RuntimeGraphContext* main = step.prepared->mainGraph())
      for (const QString& id : main->eventSourceIds) {
        const RuntimeNodeEntry* entry = main->entry(id);
        scratch_.eventSources.push_back({entry ? entry - main->dataEntries.data() : -1, std::nullopt, false});
      }
    scratch_.inputsPlan = step.prepared;
  }
}

void BlueprintRuntimeService::useBacktestContext(RuntimeStep& step) {
  KeptBacktestContext& kept = backtestContext_;
  const Value& interval = placedGet(step.state, keys::backtestInterval, contextPlaces().backtestInterval);
  const bool intervalGiven = !interval.isNull();
  const bool sameInterval = intervalGiven == kept.intervalGiven &&
                            (!intervalGiven || (interval.isString() ? sameKeyText(interval.stringRef(), kept.interval)
                                                                    : valueText(interval) == kept.interval));
  // Known by its owner, never by address: a context built at a freed one's
  // address has another owner. None made yet matches no context.
  const bool samePrepared = !kept.prepared.owner_before(step.prepared) && !step.prepared.owner_before(kept.prepared);
  if (!sameInterval || !samePrepared) {
    const auto& base = step.prepared->baseContext;
    kept.context = base;
    kept.context.interval = intervalGiven ? valueText(interval) : base.interval;
    kept.context.leverage = 1.0;
    kept.context.mountId.clear();
    kept.prepared = step.prepared;
    kept.intervalGiven = intervalGiven;
    kept.interval = intervalGiven ? kept.context.interval : QString();
  }
  // Read where it is kept: a backtest step only reads its context.
  step.borrowedContext = &kept.context;
  // The snapshot is the empty one already: backtestStep hands in the kept
  // one or a new one, and a step made by executeOnce starts with its own.
}

QStringList BlueprintRuntimeService::collectRuntimeSymbols(const RuntimeStep& step,
                                                           const QStringList& staticSymbols) const {
  const QString symbol = normalizeSymbol(valueText(step.state.value(keys::contextSymbol)));
  if (!valueText(step.state.value(keys::contextMountId)).trimmed().isEmpty() && !symbol.isEmpty()) return {symbol};
  QStringList symbols = staticSymbols;
  if (!symbol.isEmpty() && !symbols.contains(symbol)) symbols << symbol;
  if (symbols.isEmpty()) symbols << QStringLiteral("BTCUSDT");
  return symbols;
}

void BlueprintRuntimeService::addSnapshotDiagnostics(RuntimeStep& step) {
  step.diagnostics.push_back(BlueprintRuntimeDiagnostic::info(QStringLiteral("Market snapshot loaded: symbol=%1, kline=%2")
                                                                  .arg(step.snapshot.prices.size())
                                                                  .arg(step.snapshot.closeSeries.size())));
  if (step.snapshot.account.size() > 0)
    step.diagnostics.push_back(
        BlueprintRuntimeDiagnostic::info(QStringLiteral("Account snapshot attached to runtime context")));
}

void BlueprintRuntimeService::evaluateGraphs(RuntimeStep& step) {
  ContextPlaces& places = contextPlaces();
  const BlueprintRuntimeGatewayContext& context = step.context();
  writeStateText(step.state, keys::contextMarketType, name(context.marketType), places.marketType);
  const QString contractMode = context.contractMode.value_or(QString()).trimmed();
  if (!contractMode.isEmpty()) writeStateText(step.state, keys::contextContractMode, contractMode, places.contractMode);
  if (step.isBacktest()) ensureBacktestSpotCashState(step);
  if (step.isLive()) appendLivePositionSnapshotEvent(step);

  // The node outputs of this step by slot; emptied when the graphs are
  // done, so nothing the outputs share stays held between steps; the kept
  // input maps let go of them too.
  std::vector<Value>& outputs = scratch_.outputs;
  std::vector<const Value*>& reads = scratch_.outputReads;
  // The last step left every slot null, read where it stands (see
  // release).
  if (outputs.size() != step.prepared->outputSlotIds.size()) {
    outputs.assign(step.prepared->outputSlotIds.size(), Value());
    reads.resize(outputs.size());
    for (size_t i = 0; i < outputs.size(); ++i) reads[i] = &outputs[i];
  }
  step.slotOutputs = &outputs;
  step.slotReads = reads.data();
  const auto release = qScopeGuard([&] {
    releaseStepOutputs(outputs, scratch_.outputMaps, step.prepared->heldOutputMaps);
    if (scratch_.outputsReadKept) {
      for (const int slot : step.prepared->keptReadSlots)
        reads[static_cast<size_t>(slot)] = &outputs[static_cast<size_t>(slot)];
      scratch_.outputsReadKept = false;
    }
    releaseKeptInputs(*step.prepared);
    scratch_.releaseMidpointWindows();
    step.slotOutputs = nullptr;
    step.slotReads = nullptr;
  });
  runDataPrepass(step);
  runEventSources(step);
  runRefresh(step, Refresh::risk);
  runRefresh(step, Refresh::eventDrivenChart);
  // Most steps carry neither flag: each is looked up once, and removed
  // only where it stands.
  if (const Value* force = step.state.find(keys::chartVisualForceRefresh); force && toBool(*force, false)) {
    step.state.remove(keys::chartVisualForceRefresh);
    runRefresh(step, Refresh::forcedChart);
  }
  collectOrderIntents(step);
  const Value* onlyExecution = step.state.find(keys::chartVisualOnlyExecution);
  step.onlyExecution = onlyExecution && toBool(*onlyExecution, false);
  if (onlyExecution) step.state.remove(keys::chartVisualOnlyExecution);
  resolveExecutionConfig(step);
}

void BlueprintRuntimeService::matchSimulated(RuntimeStep& step) {
  // A drawing-only warm-up step matches nothing.
  if (step.onlyExecution) {
    step.intents.clear();
    return;
  }
  RuntimeMatchResult matched = RuntimeSimulatedMatcher::matchOrderIntents(
      step.executionSettings, std::move(step.intents), step.snapshot, step.nowMs, step.mode, step.state, chart_);
  step.intents = std::move(matched.intents);
  step.pnlDelta = matched.pnlDelta;
  for (BlueprintRuntimeDiagnostic& diagnostic : matched.diagnostics) step.diagnostics.push_back(std::move(diagnostic));
}

QCoro::Task<void> BlueprintRuntimeService::matchLive(RuntimeStep& step) {
  if (step.onlyExecution) step.intents.clear();
  if (step.intents.empty()) co_return;
  const RuntimeLiveMatcher matcher(gateway_, chart_);
  // A named task: g++ 12 destroys some temporaries of a co_await expression twice.
  auto matching = matcher.matchOrderIntentsLive(step.context(), std::move(step.intents), step.snapshot, step.nowMs,
                                                step.state, step.syntheticPriceSymbols);
  RuntimeMatchResult matched = co_await std::move(matching);
  step.intents = std::move(matched.intents);
  for (auto& diagnostic : matched.diagnostics) step.diagnostics.push_back(std::move(diagnostic));
}

BlueprintRuntimeExecuteResult BlueprintRuntimeService::finishStep(RuntimeStep& step) {
  ContextPlaces& places = contextPlaces();
  if (step.isBacktest() &&
      !toBool(placedGet(step.state, keys::runtimeMatcherInfoLogged, places.matcherInfoLogged), false)) {
    step.diagnostics.push_back(
        BlueprintRuntimeDiagnostic::info(tr(QStringLiteral("blueprint_runtime_backtest_fill_rule"))));
    step.state.insert(keys::runtimeMatcherInfoLogged, true);
  }
  if (!step.isBacktest() && !step.syntheticPriceSymbols.isEmpty()) {
    step.diagnostics.push_back(BlueprintRuntimeDiagnostic::warn(
        tr(QStringLiteral("blueprint_runtime_synthetic_price_used"),
           {{QStringLiteral("symbols"), step.syntheticPriceSymbols.join(QStringLiteral(", "))}})));
  }
  appendOrderAndPositionEvents(step);
  if (!step.isBacktest()) flushPersistentStore(step);

  // The figures read the state before the result takes it over.
  const qint64 barIndex = toInt(placedGet(step.state, keys::backtestIndex, places.backtestIndex), -1);
  const double drawdown = RuntimePerformanceStats::maxDrawdownPct(step.state);
  const double winRate = RuntimePerformanceStats::winRatePct(step.state);
  BlueprintRuntimeExecuteResult result(std::move(step.state));
  result.timeMs = step.nowMs;
  result.barIndex = barIndex;
  result.trigger = std::move(step.trigger);
  result.orderIntents = std::move(step.intents);
  result.estimatedPnlDelta = step.pnlDelta;
  result.estimatedDrawdown = drawdown;
  result.estimatedWinRate = winRate;
  result.diagnostics = std::move(step.diagnostics);
  result.nodeTraces = std::move(step.traces);
  return result;
}

// --- hooks that order intents, execution settings and matching fill in ---

void BlueprintRuntimeService::ensureBacktestSpotCashState(RuntimeStep& step) {
  RuntimeExecutionConfig::ensureBacktestSpotCashState(step.state);
}
void BlueprintRuntimeService::collectOrderIntents(RuntimeStep& step) { step.intents = runtime::collectOrderIntents(step); }
void BlueprintRuntimeService::resolveExecutionConfig(RuntimeStep& step) {
  // The settings follow from the plan's metadata and the mode alone: a run
  // works them out once, not at every step. The metadata is known by its
  // map, held here; under copy-on-write a write to it elsewhere makes it
  // another map.
  struct Resolved {
    Value metadata;
    QString mode;
    RuntimeExecutionSettings settings;
  };
  thread_local std::optional<Resolved> last;
  const Value& metadata = step.plan->document->metadata();
  if (!kw::detail::copiesOnWrite()) {
    step.executionSettings = RuntimeExecutionConfig::resolveExecutionConfig(metadata, step.mode);
    return;
  }
  if (!last || !last->metadata.sameRef(metadata) || !sameKeyText(last->mode, step.mode.text()))
    last = Resolved{metadata, step.mode.text(), RuntimeExecutionConfig::resolveExecutionConfig(metadata, step.mode)};
  step.executionSettings = last->settings;
}

// --- the persistent store ---

void BlueprintRuntimeService::flushPersistentStore(RuntimeStep& step) {
  const BlueprintPersistentSaveResult saved = fileStore_.flush();
  if (!saved.ok) step.diagnostics.push_back(BlueprintRuntimeDiagnostic::warn(saved.error));
}

// --- event queues ---

void BlueprintRuntimeService::appendOrderAndPositionEvents(RuntimeStep& step) {
  runtime::appendOrderAndPositionEvents(step.nowMs, step.intents, step.state, step.scratch->queues);
}

void BlueprintRuntimeService::appendLivePositionSnapshotEvent(RuntimeStep& step) {
  runtime::appendLivePositionSnapshotEvent(step.snapshot.account, step.nowMs, step.state, step.scratch->queues);
}

}  // namespace kw::runtime
