// A drag of 50 selected nodes in a 300-node, 800-connection blueprint
// through the editor's controller: one frame's flush of the summed movement
// to the dragged nodes' preview notifiers (each with a listener, as the
// canvas has), and the release's commit until the document is replaced
// (--benchmark_filter=BlueprintDrag matches both). The file writes the
// commit starts run off the frame and are drained outside the timed region.
#include "blueprint_editor_rig.h"

#include <benchmark/benchmark.h>

namespace {

using namespace kw;

constexpr int kDocumentNodes = 300;
constexpr int kDocumentWires = 800;
constexpr int kDraggedNodes = 50;

BlueprintDocumentPtr fullDocument() {
  BlueprintNodeList nodes;
  BlueprintConnectionList wires;
  for (int i = 0; i < kDocumentNodes; ++i) nodes.push_back(bench::gridAddNode(i, Value::object({{"weight", i}})));
  for (int i = 0; i < kDocumentWires; ++i) {
    wires.push_back({QStringLiteral("w%1").arg(i), QStringLiteral("n%1").arg(i % kDocumentNodes), "value",
                     QStringLiteral("n%1").arg((i * 7 + 1) % kDocumentNodes), i % 2 ? "a" : "b"});
  }
  return bench::benchDocument(QStringLiteral("bp_drag_bench"), std::move(nodes), std::move(wires));
}

// The dragged nodes' previews each have a listener, as the canvas has.
struct DragRig : bench::BlueprintEditorRig {
  DragRig() : BlueprintEditorRig(fullDocument()) {
    for (int i = 0; i < kDraggedNodes; ++i) {
      const QString id = QStringLiteral("n%1").arg(i * 3);
      dragged.append(id);
      editor->nodeDragOffsetListenableFor(id).changes([this](const QPointF&) { ++heard; }, listening);
    }
  }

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
