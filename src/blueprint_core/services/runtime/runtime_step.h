#pragma once
// The working data of one step, shared by its phases. Lives only while the
// step runs.
#include "blueprint_core/models/compiled_blueprint.h"
#include "blueprint_core/services/runtime/blueprint_runtime_execute_result.h"
#include "blueprint_core/services/runtime/gateway/blueprint_runtime_gateway_context.h"
#include "blueprint_core/services/runtime/gateway/blueprint_runtime_market_snapshot.h"
#include "blueprint_core/services/runtime/matching/runtime_risk_rules.h"
#include "blueprint_core/services/runtime/nodes/runtime_node_inputs.h"
#include "blueprint_core/services/runtime/runtime_execution_config.h"
#include "blueprint_core/services/runtime/runtime_output_map.h"
#include "blueprint_core/services/runtime/runtime_prepared_context.h"
#include "blueprint_core/services/runtime/runtime_run_scratch.h"

#include <QStringList>

#include <vector>

namespace kw::runtime::detail {

// The step's mode text with its kind worked out once on assignment: the
// kind is asked many times a step.
class RuntimeMode {
 public:
  RuntimeMode& operator=(QString text) {
    text_ = std::move(text);
    kind_ = text_ == QStringLiteral("backtest") ? Kind::Backtest
            : text_ == QStringLiteral("live")   ? Kind::Live
                                                : Kind::Other;
    return *this;
  }
  // "backtest", worked out once for the backtest steps, each of which
  // takes it.
  static const RuntimeMode& backtestMode() {
    static const RuntimeMode mode = [] {
      RuntimeMode made;
      made = QStringLiteral("backtest");
      return made;
    }();
    return mode;
  }
  operator const QString&() const { return text_; }
  const QString& text() const { return text_; }
  bool backtest() const { return kind_ == Kind::Backtest; }
  bool live() const { return kind_ == Kind::Live; }

 private:
  enum class Kind { Backtest, Live, Other };
  QString text_;
  Kind kind_ = Kind::Other;
};

// Everything of a step but its market snapshot (RuntimeStep).
struct RuntimeStepParts {
  RuntimeStepParts() = default;
  // Parts of a backtest step of `state`, which read the engine's kept
  // backtest context (see context()).
  RuntimeStepParts(BlueprintRuntimeGatewayContext& keptContext, Value&& state)
      : state(std::move(state)), ownContext(std::nullopt), borrowedContext(&keptContext) {}

  // The step's plan, owned by the caller of the step (the entry point's own
  // argument) while the step runs.
  const CompiledBlueprint* plan = nullptr;
  bool debugTrace = false;
  RuntimeMode mode;
  std::optional<qint64> requestedNowMs;
  Value state;  // the caller's map until step 4 copies its top level
  bool stateGivenUp = false;  // the caller handed its map over: no copy

  qint64 nowMs = 0;
  RuntimePreparedContextPtr prepared;
  RuntimeRunScratch* scratch = nullptr;  // the engine's, set as the step begins
  // The step's gateway context: its own (a step of executeOnce resolves
  // it), or the backtest context the engine keeps for its run, which a
  // backtest step only reads: it is neither moved in nor handed back at
  // each bar.
  BlueprintRuntimeGatewayContext& context() { return borrowedContext ? *borrowedContext : *ownContext; }
  const BlueprintRuntimeGatewayContext& context() const { return borrowedContext ? *borrowedContext : *ownContext; }
  std::optional<BlueprintRuntimeGatewayContext> ownContext{std::in_place};
  BlueprintRuntimeGatewayContext* borrowedContext = nullptr;  // the engine's; null: ownContext
  // Node id -> its latest output map in this step. Null reads as an empty
  // map and the first write makes one, so a step that writes none (every
  // step that keeps its outputs by slot) makes and frees no map for it.
  Value nodeOutputs;
  // While the engine evaluates the graphs, the outputs live here instead,
  // by output slot (RuntimeNodeEntry::outputSlot), null until evaluated;
  // nodeOutputs then stays empty.
  std::vector<Value>* slotOutputs = nullptr;
  // Where each slot's output is read (RuntimeRunScratch::outputReads), set
  // with slotOutputs: the slot itself, or the kept map of a kernel that
  // left its output there (and writes the slot alone: any output its node
  // gives later in the step is a copy of that map). Null reads each slot
  // itself.
  const Value** slotReads = nullptr;
  // The kept output map of the node being evaluated, when it has one.
  RuntimeOutputMap* output = nullptr;
  // The variables of the formula node being evaluated, read from its
  // sources' outputs, when it is evaluated without an input map.
  const BlueprintExpressionProgram::Variables* formulaVariables = nullptr;
  // The inputs of the node being evaluated, read from its sources' outputs,
  // when it reads them by key and is evaluated without an input map.
  const RuntimeNodeInputs* nodeInputs = nullptr;
  // Order and strategy node id -> the latest intent it produced; null, as
  // an empty map, until a node produces one (most steps none).
  Value nodeIntents;
  RuntimeRiskStepCounts riskRateCounts;  // the order nodes the rate rules counted in this step
  QString trigger = QStringLiteral("NoTrigger");
  std::vector<BlueprintRuntimeDiagnostic> diagnostics;
  std::vector<BlueprintRuntimeNodeTrace> traces;
  std::vector<BlueprintRuntimeOrderIntent> intents;
  RuntimeExecutionSettings executionSettings;
  double pnlDelta = 0.0;
  bool onlyExecution = false;
  // While the data pass computes the outputs of event-driven chart nodes,
  // which draw only after the walks: the chart nodes then evaluated draw
  // nothing (ChartNodeCall::suppressSideEffects).
  bool chartSideEffectsSuppressed = false;
  // Symbols whose price a market node had to invent (paper and live only);
  // live orders must not trade on them.
  QStringList syntheticPriceSymbols;
};

struct RuntimeStep : RuntimeStepParts {
  RuntimeStep() = default;
  // A backtest step of `state` (moved in where it lives) that reads the
  // engine's kept empty snapshot and kept backtest context where they are
  // (see context()): neither is moved in or handed back at each bar.
  RuntimeStep(BlueprintRuntimeMarketSnapshot& keptSnapshot, BlueprintRuntimeGatewayContext& keptContext, Value&& state)
      : RuntimeStepParts(keptContext, std::move(state)), ownSnapshot(std::nullopt), snapshot(keptSnapshot) {}
  // The same with a snapshot of its own, moved in once.
  RuntimeStep(BlueprintRuntimeMarketSnapshot&& own, BlueprintRuntimeGatewayContext& keptContext, Value&& state)
      : RuntimeStepParts(keptContext, std::move(state)), ownSnapshot(std::move(own)) {}
  // A step that owns its snapshot takes it along; a borrowed one stays the
  // engine's.
  RuntimeStep(RuntimeStep&& other) noexcept
      : RuntimeStepParts(std::move(other)),
        ownSnapshot(std::move(other.ownSnapshot)),
        snapshot(ownSnapshot ? *ownSnapshot : other.snapshot) {}
  RuntimeStep& operator=(RuntimeStep&&) = delete;

  // The step's own snapshot, or none while it reads the engine's.
  std::optional<BlueprintRuntimeMarketSnapshot> ownSnapshot{std::in_place};
  BlueprintRuntimeMarketSnapshot& snapshot = *ownSnapshot;

  // The latest output of a node id in this step (null when none).
  const Value& outputOf(const QString& nodeId) const;

  bool isBacktest() const { return mode.backtest(); }
  bool isLive() const { return mode.live(); }
  const RuntimeGraphContext& mainGraph() const { return *prepared->mainGraph(); }
};

// The run's candle interval as bar events read it: "context.interval", else
// "backtest.interval", else "1m", normalised.
QString runIntervalTimeframe(const Value& state);

}  // namespace kw::runtime::detail
