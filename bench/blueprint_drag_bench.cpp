// A drag of 50 selected nodes in a 300-node, 800-connection blueprint
// through the editor's controller: one frame's flush of the summed movement
// to the dragged nodes' preview notifiers (each with a listener, as the
// canvas has), and the release's commit until the document is replaced
// (--benchmark_filter=BlueprintDrag matches both). The file writes the
// commit starts run off the frame and are drained outside the timed region.
#include "bench_application.h"
#include "blueprint_app/services/blueprint_workspace_service.h"
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager.h"
#include "blueprint_app/services/mounts/blueprint_trade_mount_service.h"
#include "blueprint_core/models/blueprint_document.h"
#include "foundation/service_registry.h"
#include "pages/blueprint/index/blueprint_controller.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace kw;

constexpr int kDocumentNodes = 300;
constexpr int kDocumentWires = 800;
constexpr int kDraggedNodes = 50;

BlueprintDocumentPtr fullDocument() {
  BlueprintNodeList nodes;
  BlueprintConnectionList wires;
  for (int i = 0; i < kDocumentNodes; ++i) {
    const QString id = QStringLiteral("n%1").arg(i);
    nodes.push_back(BlueprintNodeInstance::create(id, QStringLiteral("tool.add"),
                                                  {(i % 20) * 260.0, (i / 20) * 120.0}, {},
                                                  Value::object({{"weight", i}})));
  }
  for (int i = 0; i < kDocumentWires; ++i) {
    wires.push_back({QStringLiteral("w%1").arg(i), QStringLiteral("n%1").arg(i % kDocumentNodes), "value",
                     QStringLiteral("n%1").arg((i * 7 + 1) % kDocumentNodes), i % 2 ? "a" : "b"});
  }
  return BlueprintDocument::create({.id = "bp_drag_bench",
                                    .name = "Bench",
                                    .version = "1.0.0",
                                    .updatedAtMs = 1'700'000'000'000,
                                    .nodes = std::move(nodes),
                                    .connections = std::move(wires)});
}

struct DragRig {
  DragRig() {
    bench::ensureApplication();
    ServiceRegistry::instance().reset();
    mounts = std::make_unique<BlueprintTradeMountService>();
    runtime = std::make_unique<BlueprintLiveRuntimeManager>(*mounts);
    BlueprintControllerOptions options;
    const QString folder = dir.path();
    options.workspaceFolder = [folder]() -> QCoro::Task<QString> { co_return QString(folder); };
    options.syncBundledTemplates = [](QString) -> QCoro::Task<void> { co_return; };
    options.defaultExecutionAccountKey = [] { return QString(); };
    options.candleIntervalSetting = [] { return QString(); };
    editor = std::make_unique<BlueprintController>(*runtime, *mounts, std::move(options));
    const BlueprintDocumentPtr document = fullDocument();
    editor->workspaceService().replaceAll({document}, {{document->id(), QDir(folder).filePath("bp.json")}});
    editor->state().activeBlueprintId.set(document->id());
    for (int i = 0; i < kDraggedNodes; ++i) {
      const QString id = QStringLiteral("n%1").arg(i * 3);
      dragged.append(id);
      editor->nodeDragOffsetListenableFor(id).changes([this](const QPointF&) { ++heard; }, listening);
    }
  }
  ~DragRig() {
    drain();
    editor->onClose();
    editor.reset();
    runtime.reset();
    mounts.reset();
    ServiceRegistry::instance().reset();
  }
  static void drain() { QCoreApplication::processEvents(); }

  QTemporaryDir dir;
  std::unique_ptr<BlueprintTradeMountService> mounts;
  std::unique_ptr<BlueprintLiveRuntimeManager> runtime;
  std::unique_ptr<BlueprintController> editor;
  QStringList dragged;
  qint64 heard = 0;
  Lifetime listening;
};

void BM_BlueprintDragFrameFlushOf50Nodes(benchmark::State& state) {
  DragRig rig;
  rig.editor->startNodeDrag(rig.dragged);
  for (auto _ : state) {
    // A frame's worth of pointer moves, then the frame.
    for (int i = 0; i < 4; ++i) rig.editor->updateNodeDragOffset({0.5, 0.25});
    benchmark::DoNotOptimize(rig.editor->syncDraggingNodeOffset());
  }
  rig.editor->cancelNodeDrag();
  if (rig.heard < kDraggedNodes) state.SkipWithError("the previews heard nothing");
}
BENCHMARK(BM_BlueprintDragFrameFlushOf50Nodes)->Unit(benchmark::kMicrosecond);

void BM_BlueprintDragCommitOf50Nodes(benchmark::State& state) {
  DragRig rig;
  const BlueprintDocumentPtr original = rig.editor->activeBlueprintSource();
  for (auto _ : state) {
    rig.editor->startNodeDrag(rig.dragged);
    rig.editor->updateNodeDragOffset({40, 30});
    rig.editor->commitNodeDrag();
    state.PauseTiming();
    if (rig.editor->activeBlueprintSource() == original) state.SkipWithError("the commit changed nothing");
    rig.editor->undoGraphEdit();
    DragRig::drain();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BlueprintDragCommitOf50Nodes)->Unit(benchmark::kMicrosecond);

}  // namespace
