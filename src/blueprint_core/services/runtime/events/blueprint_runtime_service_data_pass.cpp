// The data pre-pass, and a kept kernel's short way through a step, which
// the pass takes in line. Apart from the nodes' evaluation: with the
// kernels' step in line there, the compiler's code for every other node's
// way changed (what it took in line, the registers it kept).
#include "blueprint_core/indicators/indicator_kernels.h"
#include "blueprint_core/indicators/indicator_node_evaluator.h"
#include "blueprint_core/services/runtime/blueprint_runtime_service.h"
#include "blueprint_core/services/runtime/runtime_output_map.h"
#include "blueprint_core/services/runtime/runtime_run_scratch.h"
#include "blueprint_core/services/runtime/runtime_step.h"

#include <QScopeGuard>

#include <cstddef>
#include <optional>
#include <vector>

namespace kw::runtime {

using detail::RuntimeStep;

namespace {

using PortSeen = RuntimeRunScratch::PortSeen;

// Whether a step's data pass may take its short ways (a kept kernel's
// keptKernelStep, an entry left to the walks): an untraced backtest that
// keeps its outputs by slot.
bool shortWaysGo(const RuntimeStep& step) { return !step.debugTrace && step.isBacktest() && step.slotOutputs; }

// What a kept kernel's short way made of its step.
enum class KeptKernel {
  refilled,     // its kept map holds its output, and its slot is read there
  emptySeries,  // left to the node's input map
  otherWay,     // the prepared indicator's whole way takes it
};

// A kept kernel's step in a step whose short ways go (shortWaysGo), its
// wire standing where it was seen last and its value a real series:
// preparedIndicatorFromSources' checks and indicatorInSlot's for the node,
// without the wire loop and the cases the plan already ruled out (its
// family among them: knowKeptKernels set it when the plan was taken). Anything
// else is told before anything is done; so is an empty series, which the
// kernel does not take. Its kept map is refilled with no check of its keys:
// only the node's own evaluations write it (every one the kernel's, which
// lays out its ports), and a step that takes another plan makes the maps
// anew (usePrepared).
[[gnu::always_inline]] inline KeptKernel keptKernelStep(RuntimeStep& step, const RuntimeNodeEntry& entry) {
  const RuntimeNodeEntry::StepRead& read = entry.stepRead;
  RuntimeRunScratch& scratch = *step.scratch;
  const auto kept = static_cast<size_t>(read.entrySlot);
  const PortSeen& seen = scratch.ports[kept].wires.front();
  if (seen.slot < 0) return KeptKernel::otherWay;
  const Value& outputs = *step.slotReads[static_cast<size_t>(seen.slot)];
  if (!outputs.isMap()) return KeptKernel::otherWay;
  const Value* series = seen.standing(outputs.asMap());
  if (!series || !series->isRealSeries()) return KeptKernel::otherWay;
  const RealSeries& elements = series->asRealSeries();
  if (elements.empty()) return KeptKernel::emptySeries;
  const auto at = static_cast<size_t>(read.outputSlot);
  if (Value& slot = (*step.slotOutputs)[at]; !slot.isNull()) emptyValue(slot);
  Value& keptOutput = scratch.outputMaps[kept];
  read.indicator->refillKernelElements(indicators::SeriesView(elements.data(), elements.size()), keptOutput);
  step.slotReads[at] = &keptOutput;
  scratch.outputsReadKept = true;
  return KeptKernel::refilled;
}

}  // namespace

const Value* BlueprintRuntimeService::keptKernelFromSources(RuntimeStep& step, const RuntimeGraphContext& graph,
                                                            const RuntimeNodeEntry& entry, const QString& phase,
                                                            std::optional<bool> eventIn) {
  const KeptKernel kept = shortWaysGo(step) ? keptKernelStep(step, entry) : KeptKernel::otherWay;
  if (kept == KeptKernel::refilled) return &step.scratch->outputMaps[static_cast<size_t>(entry.stepRead.entrySlot)];
  if (kept == KeptKernel::emptySeries) return nullptr;
  return preparedIndicatorFromSources(step, graph, entry, phase, eventIn);
}

// The data pass over a run of entries from `from` (up to `end`) alike in
// whether they are event-driven chart nodes: a kept kernel that its short
// way refills is stepped in line, where a call and a frame of its own cost
// it some 30 instructions (`shortWays`: shortWaysGo, the same for the
// whole pass); any other entry is evaluated from its sources, or else from
// its input map, unless the walks are left to evaluate it
// (StepRead::leftToWalks). The entry it stopped at.
[[gnu::always_inline]] inline const RuntimeNodeEntry* BlueprintRuntimeService::evaluateDataRun(
    RuntimeStep& step, const RuntimeGraphContext& graph, const RuntimeNodeEntry* from, const RuntimeNodeEntry* end,
    bool shortWays, const QString& phase) {
  const bool charts = from->eventDrivenChart;
  // The pass has no event in: told once, where the default argument was
  // built anew in a register for each entry.
  const std::optional<bool> noEventIn;
  const RuntimeNodeEntry* entry = from;
  // Most entries are no kept kernel: theirs is the one check made first.
  for (; entry != end && entry->eventDrivenChart == charts; ++entry) {
    if (entry->stepRead.keptKernel && shortWays && keptKernelStep(step, *entry) == KeptKernel::refilled) continue;
    if (entry->stepRead.leftToWalks && shortWays) continue;
    if (!evaluateFromSources(step, graph, *entry, phase, false, noEventIn))
      evaluateAndStore(step, graph, *entry, collectStepInputs(step, *entry), false, phase);
  }
  return entry;
}

// The plan's entries are not changed while a step evaluates them: the run
// is walked by pointer to the end found once.
void BlueprintRuntimeService::runDataPrepass(RuntimeStep& step) {
  const RuntimeGraphContext& graph = step.mainGraph();
  static const QString phase = QStringLiteral("data_prepass");
  const std::vector<RuntimeNodeEntry>& entries = graph.dataEntries;
  const RuntimeNodeEntry* const end = entries.data() + entries.size();
  const bool shortWays = shortWaysGo(step);
  for (const RuntimeNodeEntry* run = entries.data(); run != end;) {
    if (!run->eventDrivenChart) {
      run = evaluateDataRun(step, graph, run, end, shortWays, phase);
      continue;
    }
    // An event-driven chart node draws after the walks; here it only
    // computes its outputs, with side effects suppressed. A run of such
    // nodes in a row shares one setting of the step's switch: only they
    // read it. The state is left alone, so a chart node sees in it what
    // the caller gave.
    step.chartSideEffectsSuppressed = true;
    const auto restore = qScopeGuard([&] { step.chartSideEffectsSuppressed = false; });
    run = evaluateDataRun(step, graph, run, end, shortWays, phase);
  }
}

}  // namespace kw::runtime
