// A market load over a workspace of 100 market documents, beside the
// editor's rescan of the same workspace alone: the load's own share is its
// time less the rescan's. Once with the maker's service unset (its lists
// come back empty at once, no transfer), once against the loopback market
// service answering the 100 extensions the documents hold.
#include "bench_application.h"

#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager.h"
#include "blueprint_app/services/mounts/blueprint_trade_mount_service.h"
#include "foundation/service_registry.h"
#include "pages/blueprint/index/controller/blueprint_controller.h"
#include "pages/blueprint/index/workspace/blueprint_workspace_files.h"
#include "pages/main/controllers/extension_controller.h"
#include "services/system/extension_service.h"
#include "services/transport/http_service.h"
#include "services/transport/http_test_support.h"
#include "support/loopback.h"
#include "support/maker_market_service.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace {

constexpr int kFiles = 100;

kw::BlueprintDocumentPtr marketDocument(int index) {
  const QString n = QString::number(index);
  return kw::BlueprintDocument::create(
      {.id = QStringLiteral("market_p-") + n,
       .name = QStringLiteral("Extension ") + n,
       .version = QStringLiteral("1.0.0"),
       .updatedAtMs = 1700000000000 + index,
       .metadata = kw::Value::object({{"marketExtendId", n},
                                      {"marketExtendPid", QString(QStringLiteral("p-") + n)},
                                      {"marketVersion", "1.0.0"},
                                      {"displayName", QString(QStringLiteral("Extension ") + n)}})});
}

QByteArray marketListBody() {
  QByteArrayList items;
  for (int i = 0; i < kFiles; ++i) {
    const QByteArray n = QByteArray::number(i);
    items << R"({"id":)" + n + R"(,"pid":"p-)" + n + R"(","title":"Extension )" + n +
                 R"(","market":"spot","category_ids":"1","download_count":)" + n +
                 R"(,"score":4.5,"version":"1.1.0","latest_version":{"version":"1.1.0"}})";
  }
  return R"({"code":0,"data":{"list":[)" + items.join(",") + "]}}";
}

// The editor over a data folder holding the market documents (file work
// inline, so the rescan completes in one call), in the registry with the
// market's service; the market controller outside it, so no first load of
// its own runs.
struct MarketRig {
  bool app = kw::bench::ensureApplication();
  std::optional<kw::test::MakerMarketService> market;
  QTemporaryDir data;
  QString folder = data.path() + QStringLiteral("/blueprint");
  std::unique_ptr<kw::BlueprintTradeMountService> store;
  std::unique_ptr<kw::BlueprintLiveRuntimeManager> manager;
  kw::BlueprintController* editor = nullptr;
  kw::HttpService* http = nullptr;
  std::unique_ptr<kw::ExtensionController> controller;

  explicit MarketRig(bool loopback) {
    if (loopback) {
      market.emplace();
      market->answer("GET", kw::test::MakerMarketService::kMarketList, kw::test::HttpAnswer::json(marketListBody()));
      market->answer("GET", kw::test::MakerMarketService::kInstalledList, kw::test::HttpAnswer::json(marketListBody()));
    }
    const QString marketFolder = folder + QStringLiteral("/market");
    QDir().mkpath(marketFolder);
    for (int i = 0; i < kFiles; ++i) {
      QFile file(marketFolder + QStringLiteral("/%1.blueprint").arg(i));
      if (file.open(QIODevice::WriteOnly)) {
        file.write(kw::blueprint_workspace_files::encodeWorkspaceDocument(*marketDocument(i)));
      }
    }
    http = &kw::test::putIsolatedHttpService();
    auto starting = http->init();
    kw::test::pumpUntil([&] { return starting.isReady(); });
    kw::ServiceRegistry::instance().put(std::make_unique<kw::ExtensionService>());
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
    editor = &kw::ServiceRegistry::instance().put(
        std::make_unique<kw::BlueprintController>(*manager, *store, std::move(options)));
    controller = std::make_unique<kw::ExtensionController>();
  }
  ~MarketRig() {
    controller->onClose();
    kw::ServiceRegistry::instance().reset();
  }

  // Runs one load to its end over the loopback answers.
  bool load() {
    auto loading = controller->loadMarket(true);
    return kw::test::pumpUntil([&] { return loading.isReady(); });
  }
};

void BM_ExtensionMarketEditorRescanAlone(benchmark::State& state) {
  MarketRig rig(false);
  for (auto _ : state) {
    auto scan = rig.editor->refreshBlueprintWorkspaceFromDisk();
    benchmark::DoNotOptimize(scan.isReady());
  }
  if (rig.editor->marketBlueprints().size() != static_cast<size_t>(kFiles)) state.SkipWithError("files lost");
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_ExtensionMarketEditorRescanAlone)->Unit(benchmark::kMillisecond);

// The service unset: the rescan, the snapshot of 100 documents and the
// installed panel of 100 local records.
void BM_ExtensionMarketLoadWithoutService(benchmark::State& state) {
  kw::test::ScopedEnv unset{{"KWELT_SERVICE_BASE_URL", ""}};
  MarketRig rig(false);
  for (auto _ : state) {
    if (!rig.load()) state.SkipWithError("load did not end");
  }
  if (rig.controller->state().installedExtensions.size() != static_cast<size_t>(kFiles)) {
    state.SkipWithError("panel incomplete");
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_ExtensionMarketLoadWithoutService)->Unit(benchmark::kMillisecond);

// Against the loopback service: three requests, 100 extensions in the
// installed and the market list, each matched to its document.
void BM_ExtensionMarketLoadOverLoopback(benchmark::State& state) {
  MarketRig rig(true);
  for (auto _ : state) {
    if (!rig.load()) state.SkipWithError("load did not end");
  }
  const auto& listed = rig.controller->state().marketExtensions.items();
  const bool allInstalled = listed.size() == static_cast<size_t>(kFiles) &&
                            std::all_of(listed.begin(), listed.end(), [](const auto& e) { return e.installed; });
  if (!allInstalled) state.SkipWithError("market list incomplete");
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_ExtensionMarketLoadOverLoopback)->Unit(benchmark::kMillisecond);

}  // namespace
