// The debug window's node-flow panel as the user steps along the timeline:
// the window's controller over the fake editor holding 40 recorded frames
// of 300 node traces each, the tab strip and the node-flow panel shown
// offscreen at 1920x1080 with a node selected.
// - BluePrintsDebugCursorMoveToPaintedPanel: from a cursor move (a seek to
//   the next frame) to the panel rebuilt and painted in full into an image.
//   The aim: under one frame (16 ms).
// - BluePrintsDebugPanelRepaint: the paint alone, for comparison.
#include "bench_application.h"
#include "foundation/scheduler.h"
#include "pages/window/backtest/fake_strategy_run_host.h"
#include "pages/window/debug/controller/blue_prints_debug_controller.h"
#include "pages/window/debug/debug_frames_fixture.h"
#include "pages/window/debug/view/blue_prints_debug_panels.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>

namespace kw {
namespace {

constexpr int kFrames = 40;
constexpr int kTraces = 300;

struct DebugPanelRig {
  bool app = bench::ensureApplication();
  ScopedManualTime time;
  test::FakeStrategyRunHost host;
  std::unique_ptr<BluePrintsDebugController> controller;
  QWidget window;
  BluePrintsDebugTabContent* content = nullptr;
  QImage image{1920, 1080 - BluePrintsDebugTabStrip::kHeight, QImage::Format_ARGB32_Premultiplied};

  DebugPanelRig() {
    const QString id = QStringLiteral("bp-bench");
    std::vector<BlueprintBacktestDebugFrame> frames;
    for (int f = 0; f < kFrames; ++f) {
      std::vector<runtime::BlueprintRuntimeNodeTrace> traces;
      for (int t = 0; t < kTraces; ++t) {
        traces.push_back(test::debugTrace(
            {.nodeId = QStringLiteral("node-%1").arg(t),
             .conditionMatched = t % 3 == 0 ? std::optional<bool>(t % 2 == 0) : std::nullopt,
             .outputs = Value::object({{QStringLiteral("value"), Value(double(f * kTraces + t))}})}));
      }
      frames.push_back(test::debugFrame(f, std::move(traces)));
    }
    host.frames[id] = std::move(frames);
    host.states[id] = test::debugSeriesState(kFrames, 0, kFrames - 1);
    host.lastStateBlueprintId = id;
    BluePrintsDebugControllerArgs args;
    args.blueprintId = id;
    args.blueprintName = QStringLiteral("Bench");
    args.symbol = test::kDebugSymbol;
    args.interval = QStringLiteral("1m");
    controller = std::make_unique<BluePrintsDebugController>(args, host);
    controller->syncDebugFramesForTest(true);

    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new BluePrintsDebugTabStrip(*controller));
    content = new BluePrintsDebugTabContent(*controller);
    layout->addWidget(content, 1);
    window.resize(1920, 1080);
    window.show();
    QCoreApplication::processEvents();
    controller->selectNode(QStringLiteral("node-7"));
    QCoreApplication::processEvents();
  }

  void paint() {
    image.fill(Qt::transparent);
    QPainter p(&image);
    content->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
  }
};

void BM_BluePrintsDebugCursorMoveToPaintedPanel(benchmark::State& state) {
  DebugPanelRig rig;
  qsizetype offset = 0;
  for (auto _ : state) {
    offset = (offset + 1) % kFrames;
    rig.controller->seekToPlaybackOffset(offset);
    rig.paint();
    benchmark::DoNotOptimize(rig.image.constBits());
  }
  const BluePrintsDebugController::Frame* frame = rig.controller->currentPlaybackFrame();
  if (frame == nullptr || frame->barIndex != offset) state.SkipWithError("the cursor did not reach its frame");
}
BENCHMARK(BM_BluePrintsDebugCursorMoveToPaintedPanel)->Unit(benchmark::kMillisecond);

void BM_BluePrintsDebugPanelRepaint(benchmark::State& state) {
  DebugPanelRig rig;
  for (auto _ : state) {
    rig.paint();
    benchmark::DoNotOptimize(rig.image.constBits());
  }
}
BENCHMARK(BM_BluePrintsDebugPanelRepaint)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kw
