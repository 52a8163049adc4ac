// The blueprint workspace at start-up: 200 files of 30 nodes scanned by the
// editor (read, decode, normalise, settle duplicates) beside the package
// codec decoding the same files alone, and one write of a document whose
// file is known, timed apart.
#include "bench_application.h"

#include "blueprint_app/services/blueprint_workspace_service.h"
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager.h"
#include "blueprint_app/services/mounts/blueprint_trade_mount_service.h"
#include "blueprint_core/services/blueprint_file_codec_service.h"
#include "pages/blueprint/index/controller/blueprint_controller.h"
#include "pages/blueprint/index/workspace/blueprint_workspace_files.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int kFiles = 200;
constexpr int kNodes = 30;

kw::BlueprintDocumentPtr benchDocument(int index) {
  const char* const schemas[] = {"indicator.ema", "indicator.sma", "indicator.rsi", "logic.and", "event.on_bar"};
  kw::BlueprintNodeList nodes;
  for (int i = 0; i < kNodes; ++i) {
    const kw::Value params = kw::Value::object({{"period", 5 + i}, {"weight", 0.5 + i}, {"source", "close"}});
    nodes.push_back(kw::BlueprintNodeInstance::create(QStringLiteral("node_%1").arg(i), schemas[i % 5],
                                                      {i * 12.5, i * 7.25}, QString(), params));
  }
  kw::BlueprintConnectionList connections;
  for (int i = 1; i < kNodes; ++i) {
    connections.push_back({QStringLiteral("wire_%1").arg(i), nodes[i - 1]->id(), "value", nodes[i]->id(), "series",
                           kw::BlueprintFlowKind::data});
  }
  return kw::BlueprintDocument::create({.id = QStringLiteral("bp_%1").arg(index),
                                        .name = QStringLiteral("Blueprint_%1").arg(index),
                                        .version = QStringLiteral("1.0.0"),
                                        .updatedAtMs = 1700000000000 + index,
                                        .nodes = nodes,
                                        .connections = connections,
                                        .metadata = kw::Value::object({{"displayName", "Bench"}, {"leverage", 10.0}})});
}

// A data folder with the workspace's files and an editor over it; file
// work runs inline so both sides of the comparison run on one thread.
struct Workspace {
  bool app = kw::bench::ensureApplication();
  QTemporaryDir data;
  QString folder = data.path() + QStringLiteral("/blueprint");
  std::unique_ptr<kw::BlueprintTradeMountService> store;
  std::unique_ptr<kw::BlueprintLiveRuntimeManager> manager;
  std::unique_ptr<kw::BlueprintController> controller;

  Workspace() {
    QDir().mkpath(folder);
    for (int i = 0; i < kFiles; ++i) {
      QFile file(folder + QStringLiteral("/%1.blueprint").arg(i));
      if (file.open(QIODevice::WriteOnly)) {
        file.write(kw::blueprint_workspace_files::encodeWorkspaceDocument(*benchDocument(i)));
      }
    }
    const QString root = folder;
    store = std::make_unique<kw::BlueprintTradeMountService>(
        [root]() -> QCoro::Task<QString> { co_return QString(root); });
    manager = std::make_unique<kw::BlueprintLiveRuntimeManager>(*store);
    kw::BlueprintControllerOptions options;
    options.workspaceFolder = [root]() -> QCoro::Task<QString> { co_return QString(root); };
    options.syncBundledTemplates = [](QString) -> QCoro::Task<void> { co_return; };
    options.defaultExecutionAccountKey = [] { return QString(); };
    options.candleIntervalSetting = [] { return QString(); };
    options.fileOffload = kw::runWorkInline;
    controller = std::make_unique<kw::BlueprintController>(*manager, *store, std::move(options));
  }
  ~Workspace() { controller->onClose(); }
};

void BM_BlueprintWorkspaceScan(benchmark::State& state) {
  Workspace workspace;
  for (auto _ : state) {
    auto scan = workspace.controller->refreshBlueprintWorkspaceFromDisk();
    benchmark::DoNotOptimize(scan.isReady());
  }
  if (workspace.controller->blueprints().size() != static_cast<size_t>(kFiles)) state.SkipWithError("files lost");
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_BlueprintWorkspaceScan)->Unit(benchmark::kMillisecond);

void BM_BlueprintWorkspaceCodecDecodeAlone(benchmark::State& state) {
  Workspace workspace;
  for (auto _ : state) {
    for (int i = 0; i < kFiles; ++i) {
      QFile file(workspace.folder + QStringLiteral("/%1.blueprint").arg(i));
      if (!file.open(QIODevice::ReadOnly)) continue;
      benchmark::DoNotOptimize(kw::BlueprintFileCodecService::decodeDocumentBytes(file.readAll()));
    }
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_BlueprintWorkspaceCodecDecodeAlone)->Unit(benchmark::kMillisecond);

// A known file: the write resolves its target without reading any file.
void BM_BlueprintWorkspaceWriteKnownPath(benchmark::State& state) {
  Workspace workspace;
  auto scan = workspace.controller->refreshBlueprintWorkspaceFromDisk();
  const kw::BlueprintDocumentPtr document = workspace.controller->blueprintById(QStringLiteral("bp_7"));
  if (!document) {
    state.SkipWithError("no document");
    return;
  }
  for (auto _ : state) {
    auto write = workspace.controller->persistBlueprintDocument(document);
    benchmark::DoNotOptimize(write.isReady());
  }
}
BENCHMARK(BM_BlueprintWorkspaceWriteKnownPath)->Unit(benchmark::kMicrosecond);

}  // namespace
