// What one pointer move asks while a wire is being drawn on a 300-node,
// 800-wire blueprint: whether each input of every card can take the wire,
// beside one plain pass over the wire list, in one run
// (--benchmark_filter=BlueprintConnectable matches both).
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

constexpr int kAddNodes = 200;
constexpr int kPlotNodes = 100;

// 200 add nodes in a chain (each fed from the one or two before it) and
// 100 plot nodes fed from the adds: 800 wires.
BlueprintDocumentPtr largeDocument() {
  BlueprintNodeList nodes;
  BlueprintConnectionList wires;
  const auto add = [&](const QString& from, const QString& to, const QString& port) {
    wires.push_back({QStringLiteral("w%1").arg(wires.size()), from, QStringLiteral("value"), to, port});
  };
  for (int i = 0; i < kAddNodes; ++i) {
    const QString id = QStringLiteral("n%1").arg(i);
    nodes.push_back(BlueprintNodeInstance::create(id, QStringLiteral("tool.add"), {(i % 20) * 260.0, (i / 20) * 120.0}));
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
  return BlueprintDocument::create({.id = "bp_bench",
                                    .name = "Bench",
                                    .version = "1.0.0",
                                    .updatedAtMs = 1'700'000'000'000,
                                    .nodes = std::move(nodes),
                                    .connections = std::move(wires)});
}

struct EditorRig {
  EditorRig() {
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
    document = largeDocument();
    editor->workspaceService().replaceAll({document}, {{document->id(), QDir(folder).filePath("bp_bench.json")}});
    editor->state().activeBlueprintId.set(document->id());
    editor->startConnectionFromPort(QStringLiteral("n150"), QStringLiteral("value"));
  }
  ~EditorRig() {
    QCoreApplication::processEvents();
    editor->onClose();
    editor.reset();
    runtime.reset();
    mounts.reset();
    ServiceRegistry::instance().reset();
  }

  QTemporaryDir dir;
  std::unique_ptr<BlueprintTradeMountService> mounts;
  std::unique_ptr<BlueprintLiveRuntimeManager> runtime;
  std::unique_ptr<BlueprintController> editor;
  BlueprintDocumentPtr document;
};

void BM_BlueprintConnectableTestOfEveryInputPerMove(benchmark::State& state) {
  EditorRig rig;
  int connectable = 0;
  for (auto _ : state) {
    connectable = 0;
    for (const BlueprintNodePtr& node : rig.document->nodes()) {
      const BlueprintNodeSchemaPtr schema = rig.editor->schemaByNodeId(node->id());
      if (!schema) continue;
      for (const BlueprintPortSchemaPtr& input : schema->inputs) {
        connectable += rig.editor->canConnectToInput(node->id(), input->key) ? 1 : 0;
      }
    }
    benchmark::DoNotOptimize(connectable);
  }
  if (connectable == 0) state.SkipWithError("no input could take the wire");
  state.counters["connectable"] = connectable;
}
BENCHMARK(BM_BlueprintConnectableTestOfEveryInputPerMove)->Unit(benchmark::kMicrosecond);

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
