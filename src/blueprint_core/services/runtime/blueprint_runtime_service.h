#pragma once
// The strategy runtime engine: one execution step of a compiled plan over a
// runtime state. Everything a run remembers travels in the state map; the
// engine keeps its cache of prepared plans and a scratch of what it knows
// about the state between steps (checked against the state before use).
//
// One implementation, two entry points: executeBacktestStep never suspends
// (the backtest worker and the bench drive it bar by bar), executeOnce is
// awaitable for every mode and waits only for the gateway's snapshot and
// live matching.
#include "blueprint_core/models/blueprint_node_catalog.h"
#include "blueprint_core/services/runtime/expressions/blueprint_expression_program.h"
#include "blueprint_core/services/runtime/chart_scene/blueprint_runtime_chart_extension.h"
#include "blueprint_core/services/runtime/blueprint_runtime_execute_result.h"
#include "blueprint_core/services/runtime/blueprint_persistent_store.h"
#include "blueprint_core/services/runtime/gateway/blueprint_runtime_gateway_service.h"
#include "blueprint_core/services/runtime/runtime_prepared_context_cache.h"
#include "blueprint_core/services/runtime/runtime_run_scratch.h"
#include "foundation/scheduler.h"
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

namespace kw::runtime {

namespace detail {
struct RuntimeStep;
}

class BlueprintRuntimeService {
 public:
  // The gateway, chart extension and clock must outlive the service.
  BlueprintRuntimeService(const BlueprintRuntimeGatewayService& gateway, const BlueprintRuntimeChartExtension& chart,
                          const Clock& clock, BlueprintNodeCatalog& catalog = BlueprintNodeCatalog::instance());
  // The same with the engine's own chart nodes.
  BlueprintRuntimeService(const BlueprintRuntimeGatewayService& gateway, const Clock& clock,
                          BlueprintNodeCatalog& catalog = BlueprintNodeCatalog::instance());

  // `mode` "backtest" or "live"; any other text runs as paper. Without
  // `nowMs` the clock gives the step time. The caller's map is not changed
  // at the top level; nested lists and maps are shared and may change.
  QCoro::Task<BlueprintRuntimeExecuteResult> executeOnce(CompiledBlueprintPtr plan, bool debugTrace, QString mode,
                                                         Value state, std::optional<qint64> nowMs = std::nullopt);
  // A host that evaluates a live or paper step's graphs elsewhere (off its
  // own thread) gets them as `evaluate`, runs it once and answers whether the
  // step goes on. `evaluate` also prepares the graphs of a plan the engine
  // has not stepped yet (its formulas compiled). The gateway's reads, the
  // snapshot before it and the matching after it stay on the caller's side.
  using GraphEvaluation = std::function<QCoro::Task<bool>(std::function<void()> evaluate)>;
  // executeOnce with the graph evaluation handed to `evaluation`; empty when
  // it answered false: the step then matched, traded and stored nothing.
  QCoro::Task<std::optional<BlueprintRuntimeExecuteResult>> executeOnce(GraphEvaluation evaluation,
                                                                        CompiledBlueprintPtr plan, bool debugTrace,
                                                                        QString mode, Value state,
                                                                        std::optional<qint64> nowMs = std::nullopt);
  // The backtest step, run to its end without suspending. Given an rvalue
  // the caller gives its map up and the step reuses it without a copy.
  BlueprintRuntimeExecuteResult executeBacktestStep(const CompiledBlueprintPtr& plan, bool debugTrace,
                                                    const Value& state, std::optional<qint64> nowMs = std::nullopt);
  BlueprintRuntimeExecuteResult executeBacktestStep(const CompiledBlueprintPtr& plan, bool debugTrace, Value&& state,
                                                    std::optional<qint64> nowMs = std::nullopt);

  // --- node evaluation ---

  // A node's input map: every schema input (unwired ones at their type's
  // default, an unwired symbol at the run's symbol in `state` when given),
  // multi inputs as lists, "__connectedPorts" when any is wired.
  static Value collectNodeInputs(const BlueprintConnectionList& incoming, const Value& nodeOutputs,
                                 const BlueprintNodeSchema& schema, const Value* state = nullptr);
  // The same for a prepared node.
  static Value collectNodeInputs(const RuntimeNodeEntry& entry, const Value& nodeOutputs,
                                 const Value* state = nullptr);

  const RuntimePreparedContextCache& preparedContexts() const { return cache_; }

 private:
  friend struct detail::RuntimeStep;

  // Steps 1-4 but the preparation of the graphs; an early result when the
  // plan's entry graph is missing.
  std::optional<BlueprintRuntimeExecuteResult> beginStep(detail::RuntimeStep& step,
                                                         const RuntimePreparedPlan& prepared);
  // The step's prepared context (built here when it is new) and the run's
  // scratch laid out for it; on the thread that evaluates the graphs.
  void usePrepared(detail::RuntimeStep& step, const RuntimePreparedPlan& prepared);
  // The backtest's context: the plan's base context at the run's interval,
  // with no leverage or mount. The step reads the kept one, made anew only
  // when it was made for another prepared context or interval.
  void useBacktestContext(detail::RuntimeStep& step);
  QStringList collectRuntimeSymbols(const detail::RuntimeStep& step, const QStringList& staticSymbols) const;
  void addSnapshotDiagnostics(detail::RuntimeStep& step);
  // Steps 6-16: everything between the snapshot and matching.
  void evaluateGraphs(detail::RuntimeStep& step);
  // Step 17 for backtest and paper; live matching is awaited.
  void matchSimulated(detail::RuntimeStep& step);
  QCoro::Task<void> matchLive(detail::RuntimeStep& step);
  // Steps 18-21.
  BlueprintRuntimeExecuteResult finishStep(detail::RuntimeStep& step);
  BlueprintRuntimeExecuteResult runBacktest(detail::RuntimeStep& step);
  BlueprintRuntimeExecuteResult backtestStep(const CompiledBlueprintPtr& plan, bool debugTrace, Value&& state,
                                             bool givenUp, std::optional<qint64> nowMs);

  // Phases (kept small, each in the order the step runs them).
  void runDataPrepass(detail::RuntimeStep& step);
  void runEventSources(detail::RuntimeStep& step);
  // `sourceEntry` is the source's place among the main graph's entries.
  void runEventWalk(detail::RuntimeStep& step, const QString& sourceId, qsizetype sourceEntry);
  enum class Refresh { risk, eventDrivenChart, forcedChart };
  void runRefresh(detail::RuntimeStep& step, Refresh kind);
  // `source`, when given, is what the run keeps of the source for its plan.
  bool resolveEventSourceActive(detail::RuntimeStep& step, const RuntimeNodeEntry& entry,
                                RuntimeRunScratch::EventSource* source = nullptr);

  // A prepared node's inputs in this step, in the run's kept map for it
  // (a copy of the template otherwise): equal to collectNodeInputs', with
  // "eventIn" set when given.
  Value collectStepInputs(detail::RuntimeStep& step, const RuntimeNodeEntry& entry,
                          std::optional<bool> eventIn = std::nullopt);
  // After the graphs: the kept input maps let go of the wired values they
  // hold (see there).
  void releaseKeptInputs(const RuntimePreparedContext& prepared);
  // A formula node, or a node that reads its inputs by key, of an
  // untraced backtest, once its evaluator is known, whose sources all
  // answer: evaluated and stored with its variables or inputs read from the
  // sources' outputs, no input map made ("eventIn" reads `eventIn` when
  // given). The stored output, or null (nothing done) when it must be
  // evaluated from its input map.
  // In line: the phases ask it for every node of every step, and it only
  // picks one of the two below.
  const Value* evaluateFromSources(detail::RuntimeStep& step, const RuntimeGraphContext& graph,
                                   const RuntimeNodeEntry& entry, const QString& phase, bool eventActive = false,
                                   std::optional<bool> eventIn = std::nullopt) {
    return entry.stepRead.indicator ? indicatorFromSources(step, graph, entry, phase, eventIn)
                                    : otherFromSources(step, graph, entry, phase, eventActive, eventIn);
  }

  // The data pass's evaluation of the main graph's entries from `from` on
  // (to `end`) while they are alike in being event-driven chart nodes or
  // not; the entry it stopped at. In line in the data pass alone.
  const RuntimeNodeEntry* evaluateDataRun(detail::RuntimeStep& step, const RuntimeGraphContext& graph,
                                          const RuntimeNodeEntry* from, const RuntimeNodeEntry* end, bool shortWays,
                                          const QString& phase);
  // evaluateFromSources for a node with a prepared indicator (most of a
  // plan's nodes), through fewer checks and a smaller frame, and for the
  // others.
  const Value* indicatorFromSources(detail::RuntimeStep& step, const RuntimeGraphContext& graph,
                                    const RuntimeNodeEntry& entry, const QString& phase, std::optional<bool> eventIn);
  // indicatorFromSources' two ways: a kept kernel's (StepRead::keptKernel),
  // which takes the other where it does not answer, and the other.
  const Value* keptKernelFromSources(detail::RuntimeStep& step, const RuntimeGraphContext& graph,
                                     const RuntimeNodeEntry& entry, const QString& phase, std::optional<bool> eventIn);
  // Each kept kernel's family known as its first evaluation would find it
  // (a prepared indicator's), so that the first step takes its short way
  // too and that way checks no family.
  static void knowKeptKernels(std::vector<std::uint8_t>& families, const RuntimeGraphContext& graph);
  const Value* preparedIndicatorFromSources(detail::RuntimeStep& step, const RuntimeGraphContext& graph,
                                            const RuntimeNodeEntry& entry, const QString& phase,
                                            std::optional<bool> eventIn);
  const Value* otherFromSources(detail::RuntimeStep& step, const RuntimeGraphContext& graph,
                                const RuntimeNodeEntry& entry, const QString& phase, bool eventActive,
                                std::optional<bool> eventIn);
  // Evaluates one node, timing it and recording its trace when asked. The
  // answer is the output as the step stores it: it stays valid until the
  // step stores another output.
  const Value& evaluateAndStore(detail::RuntimeStep& step, const RuntimeGraphContext& graph, const QString& nodeId,
                                Value inputs, bool eventActive, const QString& phase);
  const Value& evaluateAndStore(detail::RuntimeStep& step, const RuntimeGraphContext& graph,
                                const RuntimeNodeEntry& entry, Value inputs, bool eventActive, const QString& phase);
  // evaluateAndStore for an untraced step whose outputs go by slot, the
  // node's kept output map at hand (both checked by the caller): its
  // earlier output in this step let go of, the output built in its slot.
  const Value& evaluateInSlot(detail::RuntimeStep& step, const RuntimeGraphContext& graph,
                              const RuntimeNodeEntry& entry, const Value& inputs, bool eventActive);
  // `family`, when given, keeps which evaluator answered for the node;
  // `entry`, when given, is the node's prepared entry in `graph`.
  Value evaluateNode(detail::RuntimeStep& step, bool eventActive, const Value& inputs,
                     const BlueprintNodeInstance& node, const BlueprintNodeSchema& schema,
                     const RuntimeGraphContext& graph, std::uint8_t* family = nullptr,
                     const RuntimeNodeEntry* entry = nullptr);
  // evaluateNode's body, in line in the step of a node evaluated from its
  // sources (most nodes of every step): no call and frame more per node.
  [[gnu::always_inline]] inline Value evaluateNodeInLine(detail::RuntimeStep& step, bool eventActive,
                                                         const Value& inputs, const BlueprintNodeInstance& node,
                                                         const BlueprintNodeSchema& schema,
                                                         const RuntimeGraphContext& graph, std::uint8_t* family,
                                                         const RuntimeNodeEntry* entry);
  // evaluateNode's search for the evaluator of a node whose kept one, if
  // any, is not one evaluateNode calls straight away.
  Value evaluateNodeAsking(detail::RuntimeStep& step, bool eventActive, const Value& inputs,
                           const BlueprintNodeInstance& node, const BlueprintNodeSchema& schema,
                           const RuntimeGraphContext& graph, std::uint8_t& known, const RuntimeNodeEntry* entry);
  // `entry`, when given and prepared, brings the node's chart evaluator.
  Value evaluateChartNode(detail::RuntimeStep& step, bool eventActive, const Value& inputs,
                          const BlueprintNodeInstance& node, const RuntimeNodeEntry* entry = nullptr) const;
  // Stateful indicators advance once per bar, however often a bar is
  // evaluated: their keys are saved before the first evaluation in a bar
  // and put back before each later one. `stateKeys` are the node's kept
  // keys (none for the indicators that keep nothing).
  void holdIndicatorToBar(detail::RuntimeStep& step, const BlueprintNodeInstance& node,
                          const RuntimeGraphContext& graph, const QStringList& stateKeys);
  qint64 resolveIndicatorBar(const detail::RuntimeStep& step, const BlueprintNodeInstance& node,
                             const RuntimeGraphContext& graph) const;

  // Hooks that order intents, execution settings and matching fill in.
  void ensureBacktestSpotCashState(detail::RuntimeStep& step);
  void appendLivePositionSnapshotEvent(detail::RuntimeStep& step);
  void collectOrderIntents(detail::RuntimeStep& step);
  void resolveExecutionConfig(detail::RuntimeStep& step);
  void appendOrderAndPositionEvents(detail::RuntimeStep& step);

  BlueprintNodeCatalog& catalog_;
  const BlueprintRuntimeGatewayService& gateway_;
  const BlueprintRuntimeChartExtension& chart_;
  const Clock& clock_;
  RuntimePreparedContextCache cache_;
  RuntimeRunScratch scratch_;
  // The empty snapshot a backtest step reads where it is while it stays
  // empty; not read (and a step's new one kept in its place if that stays
  // empty) while a step reads it or after a step left it changed, as
  // emptySnapshotKept_ tells.
  BlueprintRuntimeMarketSnapshot emptySnapshot_;
  bool emptySnapshotKept_ = true;
  // The last backtest step's context and what it was made from: the steps
  // of a run each had the base context copied, every text of it counted up
  // and down. A backtest step reads it where it is (RuntimeStep::context).
  struct KeptBacktestContext {
    // None until made; then the prepared context and the state's
    // "backtest.interval" (whether set, and its text) it was made for.
    std::weak_ptr<const RuntimePreparedContext> prepared;
    bool intervalGiven = false;
    QString interval;
    BlueprintRuntimeGatewayContext context;
  };
  KeptBacktestContext backtestContext_;

  // Logic, state and tool nodes. Paper and live share the file store of
  // the strategies' persistent values, written after each step; backtests
  // and replays keep theirs in a store of their run (runtime state).
  void flushPersistentStore(detail::RuntimeStep& step);
  BlueprintExpressionCache formulas_;
  BlueprintPersistentStore fileStore_{BlueprintPersistentStore::defaultPath()};
};

}  // namespace kw::runtime
