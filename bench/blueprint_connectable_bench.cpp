// What one pointer move asks while a wire is being drawn on a 300-node,
// 800-wire blueprint: whether each input of every card can take the wire,
// on a later move of the same wire, on the first move of each new wire and
// on the first move after an edit (nothing of the document known yet),
// beside one plain pass over the wire list, in one run
// (--benchmark_filter=BlueprintConnectable matches all four).
#include "blueprint_editor_rig.h"

#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

namespace {

using namespace kw;

constexpr int kAddNodes = 198;
constexpr int kPlotNodes = 102;

// 198 add nodes in a chain (each fed from the one or two before it) and
// 102 plot nodes fed from the adds, up to 800 wires.
BlueprintDocumentPtr largeDocument() {
  BlueprintNodeList nodes;
  BlueprintConnectionList wires;
  const auto add = [&](const QString& from, const QString& to, const QString& port) {
    wires.push_back({QStringLiteral("w%1").arg(wires.size()), from, QStringLiteral("value"), to, port});
  };
  for (int i = 0; i < kAddNodes; ++i) {
    const QString id = QStringLiteral("n%1").arg(i);
    nodes.push_back(bench::gridAddNode(i, Value()));
    if (i > 0) add(QStringLiteral("n%1").arg(i - 1), id, QStringLiteral("a"));
    if (i > 1) add(QStringLiteral("n%1").arg(i - 2), id, QStringLiteral("b"));
  }
  for (int i = 0; i < kPlotNodes; ++i) {
    const QString id = QStringLiteral("p%1").arg(i);
    nodes.push_back(BlueprintNodeInstance::create(id, QStringLiteral("chart.plotchar"), {i * 260.0, 1400.0}));
    for (const char* port : {"series", "value", "text", "shape"}) {
      if (wires.size() < 800) add(QStringLiteral("n%1").arg((i * 2 + wires.size()) % kAddNodes), id, QString::fromLatin1(port));
    }
  }
  return bench::benchDocument(QStringLiteral("bp_bench"), std::move(nodes), std::move(wires));
}

// The cards' inputs as the canvas holds them, with their schemas read once.
std::vector<std::pair<QString, QString>> cardInputs(const BlueprintController& editor,
                                                    const BlueprintDocument& document) {
  std::vector<std::pair<QString, QString>> inputs;
  for (const BlueprintNodePtr& node : document.nodes()) {
    const BlueprintNodeSchemaPtr schema = editor.schemaByNodeId(node->id());
    if (!schema) continue;
    for (const BlueprintPortSchemaPtr& input : schema->inputs) inputs.emplace_back(node->id(), input->key);
  }
  return inputs;
}

int connectableInputs(BlueprintController& editor, const std::vector<std::pair<QString, QString>>& inputs) {
  int connectable = 0;
  for (const auto& [nodeId, portKey] : inputs) connectable += editor.canConnectToInput(nodeId, portKey) ? 1 : 0;
  return connectable;
}

void BM_BlueprintConnectableTestOfEveryInputPerMove(benchmark::State& state) {
  const BlueprintDocumentPtr document = largeDocument();
  bench::BlueprintEditorRig rig(document);
  const auto inputs = cardInputs(*rig.editor, *document);
  rig.editor->startConnectionFromPort(QStringLiteral("n150"), QStringLiteral("value"));
  int connectable = 0;
  for (auto _ : state) benchmark::DoNotOptimize(connectable = connectableInputs(*rig.editor, inputs));
  if (connectable == 0) state.SkipWithError("no input could take the wire");
  state.counters["inputs"] = static_cast<double>(inputs.size());
}
BENCHMARK(BM_BlueprintConnectableTestOfEveryInputPerMove)->Unit(benchmark::kMicrosecond);

// Each pass draws from another output, so no answer is known yet.
void BM_BlueprintConnectableFirstMoveOfEachWire(benchmark::State& state) {
  const BlueprintDocumentPtr document = largeDocument();
  bench::BlueprintEditorRig rig(document);
  const auto inputs = cardInputs(*rig.editor, *document);
  int source = 0;
  for (auto _ : state) {
    rig.editor->startConnectionFromPort(QStringLiteral("n%1").arg(source), QStringLiteral("value"));
    source = (source + 1) % kAddNodes;
    benchmark::DoNotOptimize(connectableInputs(*rig.editor, inputs));
  }
}
BENCHMARK(BM_BlueprintConnectableFirstMoveOfEachWire)->Unit(benchmark::kMicrosecond);

// Each pass follows an edit: the blueprint is a new document (of the same
// graph), so its nodes, schemas and wires are indexed afresh.
void BM_BlueprintConnectableFirstMoveAfterAnEdit(benchmark::State& state) {
  const BlueprintDocumentPtr document = largeDocument();
  bench::BlueprintEditorRig rig(document);
  const auto inputs = cardInputs(*rig.editor, *document);
  int source = 0;
  for (auto _ : state) {
    state.PauseTiming();
    rig.editor->workspaceService().replaceAll({document->copyWith({})}, {});
    state.ResumeTiming();
    rig.editor->startConnectionFromPort(QStringLiteral("n%1").arg(source), QStringLiteral("value"));
    source = (source + 1) % kAddNodes;
    benchmark::DoNotOptimize(connectableInputs(*rig.editor, inputs));
  }
}
BENCHMARK(BM_BlueprintConnectableFirstMoveAfterAnEdit)->Unit(benchmark::kMicrosecond);

// The floor: one look at each wire.
void BM_BlueprintConnectablePlainPassOverTheWires(benchmark::State& state) {
  const BlueprintDocumentPtr document = largeDocument();
  const QString node = QStringLiteral("p7");
  for (auto _ : state) {
    int into = 0;
    for (const BlueprintConnection& c : document->connections()) into += c.toNodeId == node ? 1 : 0;
    benchmark::DoNotOptimize(into);
  }
}
BENCHMARK(BM_BlueprintConnectablePlainPassOverTheWires)->Unit(benchmark::kMicrosecond);

}  // namespace
