// The debug window's frame sync over a stand-in editor holding 1,200 frames
// of 30 node traces each (the editor's own limit), on a 1,500-bar series:
// - DebugFramePollUnchanged: the 240 ms poll when nothing new arrived (the
//   signature compare only). The aim: under 50 us.
// - DebugFrameAppendBatch: a worker batch of 40 new frames appended to the
//   window's 1,200 (the prefix still matches).
// - DebugFrameCopyAfresh: a 1,200-frame list taken afresh, as when the
//   editor's list no longer goes on from the window's.
// - DebugFramePollAfterBatch/N: the poll after a batch of 40 new frames
//   reached an editor holding N frames: at 100 its list grows, at 1,200 (its
//   limit) it drops its 40 oldest. The aim: at 1,200 at most 1.2x the time
//   at 100.
// Each sync also places the cursor and re-checks the selected node, as the
// window does.
#include "bench_application.h"
#include "foundation/scheduler.h"
#include "pages/window/backtest/fake_strategy_run_host.h"
#include "pages/window/debug/controller/blue_prints_debug_controller.h"
#include "pages/window/debug/debug_frames_fixture.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace kw;
using Frame = BlueprintBacktestDebugFrame;

const QString kBlueprint = QStringLiteral("bp");
constexpr qint64 kHeldFrames = 1200;
constexpr qint64 kBatch = 40;
constexpr int kTracesPerFrame = 30;

// Frames for bars first, first + 1, ...; the frames of one batch share one
// snapshot, as the editor's do.
BlueprintBacktestDebugFrames framesFrom(qint64 first, qint64 count) {
  const Value snapshot = Value::object({{QStringLiteral("barIndex"), Value(first + count - 1)},
                                        {QStringLiteral("variables"), Value::object({{"var.a", Value(1.0)}})}});
  BlueprintBacktestDebugFrames out;
  for (qint64 bar = first; bar < first + count; ++bar) {
    std::vector<runtime::BlueprintRuntimeNodeTrace> traces;
    traces.reserve(kTracesPerFrame);
    for (int i = 0; i < kTracesPerFrame; ++i) {
      traces.push_back(
          test::debugTrace({.nodeId = QStringLiteral("node_%1").arg(i),
                            .conditionMatched = i % 3 == 0 ? std::optional<bool>(bar % 2 == 0) : std::nullopt,
                            .outputs = Value::object({{"result", Value(double(bar))}})}));
    }
    Frame frame = test::debugFrame(bar, std::move(traces));
    frame.runtimeSnapshot = snapshot;
    out.push_back(std::move(frame));
  }
  return out;
}

struct Rig {
  bool app = bench::ensureApplication();
  ScopedManualTime time;
  test::FakeStrategyRunHost host;
  std::unique_ptr<BluePrintsDebugController> controller;

  Rig() {
    host.states[kBlueprint] = test::debugSeriesState(1500, 100, 1300);
    host.frames[kBlueprint] = framesFrom(100, kHeldFrames);
    controller =
        std::make_unique<BluePrintsDebugController>(BluePrintsDebugControllerArgs{.blueprintId = kBlueprint}, host);
    controller->syncDebugFramesForTest(true);
  }
  ~Rig() { controller->onClose(); }
  BlueprintBacktestDebugFrames& source() { return host.frames[kBlueprint]; }
  bool sync() { return controller->syncDebugFramesForTest(false); }
  // The event loop's turn after a poll: it frees the frames the poll let go.
  void turnEventLoop() { time->runPending(); }
};

void DebugFramePollUnchanged(benchmark::State& state) {
  Rig rig;
  for (auto _ : state) benchmark::DoNotOptimize(rig.sync());
}
BENCHMARK(DebugFramePollUnchanged)->Unit(benchmark::kMicrosecond);

void DebugFrameAppendBatch(benchmark::State& state) {
  Rig rig;
  const BlueprintBacktestDebugFrames batch = framesFrom(100 + kHeldFrames, kBatch);
  for (auto _ : state) {
    state.PauseTiming();
    rig.turnEventLoop();
    // Back to the 1,200 held frames (a fresh copy, untimed), then the batch.
    rig.source().resize(size_t(kHeldFrames));
    rig.controller->syncDebugFramesForTest(true);
    for (size_t i = 0; i < batch.size(); ++i) rig.source().push_back(batch.shared(i));
    state.ResumeTiming();
    benchmark::DoNotOptimize(rig.sync());
  }
  state.counters["frames"] = double(rig.controller->debugFrames().size());
}
BENCHMARK(DebugFrameAppendBatch)->Unit(benchmark::kMicrosecond);

void DebugFrameCopyAfresh(benchmark::State& state) {
  Rig rig;
  // Two lists of the same length whose last frames differ: each sync copies.
  const BlueprintBacktestDebugFrames lists[] = {framesFrom(100, kHeldFrames), framesFrom(100 + kBatch, kHeldFrames)};
  size_t next = 1;
  for (auto _ : state) {
    state.PauseTiming();
    rig.source() = lists[next];
    next ^= 1;
    state.ResumeTiming();
    benchmark::DoNotOptimize(rig.sync());
  }
  state.counters["frames"] = double(rig.controller->debugFrames().size());
}
BENCHMARK(DebugFrameCopyAfresh)->Unit(benchmark::kMicrosecond);

void DebugFramePollAfterBatch(benchmark::State& state) {
  const qint64 held = state.range(0);
  Rig rig;
  const BlueprintBacktestDebugFrames before = framesFrom(100, held);
  // The worker's batch: the editor's newest frame again, then 40 new ones.
  const BlueprintBacktestDebugFrames batch = framesFrom(100 + held - 1, kBatch + 1);
  for (auto _ : state) {
    state.PauseTiming();
    rig.turnEventLoop();
    rig.source() = before;
    rig.controller->syncDebugFramesForTest(true);
    // The editor's own step: the batch's first frame takes the place of its
    // newest and the rest go on from it; at its limit its oldest leave the
    // front.
    BlueprintBacktestDebugFrames& source = rig.source();
    source.replace(source.size() - 1, batch.shared(0));
    for (size_t i = 1; i < batch.size(); ++i) source.push_back(batch.shared(i));
    if (qint64(source.size()) > kHeldFrames) source.eraseFront(source.size() - size_t(kHeldFrames));
    state.ResumeTiming();
    benchmark::DoNotOptimize(rig.sync());
  }
  state.counters["frames"] = double(rig.controller->debugFrames().size());
}
BENCHMARK(DebugFramePollAfterBatch)->Arg(100)->Arg(kHeldFrames)->Unit(benchmark::kMicrosecond);

}  // namespace
