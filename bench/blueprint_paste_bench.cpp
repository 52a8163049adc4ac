// A 50-node paste into a 250-node blueprint and its undo through the
// editor's controller, on the UI thread until the document is replaced,
// beside the graph-edit service executing the same subgraph and undoing it
// directly, in one run (--benchmark_filter=BlueprintPaste matches all).
// The controller's file writes go to a temporary folder; they run off the
// frame, so the edit benchmark drains them outside the timed region and the
// write is timed on its own.
#include "blueprint_app/models/blueprint_add_subgraph_command.h"
#include "blueprint_app/services/blueprint_graph_edit_service.h"
#include "blueprint_editor_rig.h"
#include "support/await_sync.h"

#include <benchmark/benchmark.h>

namespace {

using namespace kw;

constexpr int kDocumentNodes = 250;
constexpr int kPastedNodes = 50;

// Add nodes on a grid, each fed by the one before it; the first 50 are
// the copied ones.
BlueprintDocumentPtr largeDocument() {
  BlueprintNodeList nodes;
  BlueprintConnectionList wires;
  for (int i = 0; i < kDocumentNodes; ++i) {
    const QString id = QStringLiteral("n%1").arg(i);
    nodes.push_back(bench::gridAddNode(i, Value::object({{"weight", i}, {"label", id}})));
    if (i > 0) wires.push_back({QStringLiteral("w%1").arg(i), nodes[i - 1]->id(), "value", id, "a"});
  }
  return bench::benchDocument(QStringLiteral("bp_bench"), std::move(nodes), std::move(wires));
}

struct EditorRig : bench::BlueprintEditorRig {
  EditorRig() : BlueprintEditorRig(largeDocument()) {
    QSet<QString> copied;
    for (int i = 0; i < kPastedNodes; ++i) copied.insert(QStringLiteral("n%1").arg(i));
    editor->state().selectedNodeIds.set(copied);
    editor->copySelectedNodes();
  }
};

void BM_BlueprintPasteAndUndoThroughTheController(benchmark::State& state) {
  EditorRig rig;
  for (auto _ : state) {
    benchmark::DoNotOptimize(rig.editor->pasteClipboardNodes());
    rig.editor->undoGraphEdit();
    state.PauseTiming();
    EditorRig::drain();
    state.ResumeTiming();
  }
  if (rig.editor->activeBlueprintSource()->nodes().size() != static_cast<size_t>(kDocumentNodes)) {
    state.SkipWithError("the undo did not restore the document");
  }
}
BENCHMARK(BM_BlueprintPasteAndUndoThroughTheController)->Unit(benchmark::kMicrosecond);

void BM_BlueprintPasteAndUndoThroughTheEditService(benchmark::State& state) {
  const BlueprintDocumentPtr document = largeDocument();
  BlueprintNodeList nodes;
  BlueprintConnectionList wires;
  for (int i = 0; i < kPastedNodes; ++i) {
    const BlueprintNodePtr& source = document->nodes()[static_cast<size_t>(i)];
    const QString id = QStringLiteral("node_1_%1").arg(i);
    nodes.push_back(BlueprintNodeInstance::create(id, source->schemaId(), source->position() + QPointF(24, 24),
                                                  source->note(), source->params()));
    if (i > 0) wires.push_back({QStringLiteral("edge_1_%1").arg(i - 1), nodes[i - 1]->id(), "value", id, "a"});
  }
  const BlueprintAddSubgraphCommand command(std::move(nodes), std::move(wires));
  BlueprintGraphEditService service;
  for (auto _ : state) {
    benchmark::DoNotOptimize(service.execute(command, document));
    benchmark::DoNotOptimize(service.undo());
  }
}
BENCHMARK(BM_BlueprintPasteAndUndoThroughTheEditService)->Unit(benchmark::kMicrosecond);

// The write a replacement starts, awaited: off the frame in the editor.
// Each round writes a document of its own (equal to the pasted one), as
// each edit makes one: the editor keeps the text of a document it wrote.
void BM_BlueprintPasteWriteOfTheDocument(benchmark::State& state) {
  EditorRig rig;
  rig.editor->pasteClipboardNodes();
  EditorRig::drain();
  const BlueprintDocumentPtr pasted = rig.editor->activeBlueprintSource();
  for (auto _ : state) {
    state.PauseTiming();
    const BlueprintDocumentPtr edited = pasted->copyWith({});
    state.ResumeTiming();
    benchmark::DoNotOptimize(test::awaitSync(rig.editor->persistBlueprintDocument(edited)));
  }
}
BENCHMARK(BM_BlueprintPasteWriteOfTheDocument)->Unit(benchmark::kMicrosecond);

}  // namespace
