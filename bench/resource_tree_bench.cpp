// The home tab's resource tree rebuilt after a change of the account list,
// beside the kit's table refreshed with 500 changed rows, in one run
// (--benchmark_filter=ResourceTree matches both). The tree holds 500 nodes:
// accounts, and strategies mounted on half of them. Each iteration changes
// one account's name (the list notifies, the page rebuilds its tree), lets
// the posted layout run and renders the page's 320 x 700 view; the table's
// iteration hands it the 500 rows with one changed and renders it.
#include "bench_application.h"
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager.h"
#include "blueprint_app/services/mounts/blueprint_trade_mount_service.h"
#include "common/values/app_constants.h"
#include "foundation/service_registry.h"
#include "foundation/value.h"
#include "kit/widgets/tables/app_table.h"
#include "pages/blueprint/index/controller/blueprint_controller.h"
#include "pages/main/home/resources/resource_management_page.h"

#include <QCoreApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace kw;

constexpr int kNodes = 500;
constexpr int kTreeWidth = 320;
constexpr int kTreeHeight = 700;
constexpr int kTableWidth = 1200;
constexpr int kTableHeight = 700;

Value accountRow(int i, const QString& name) {
  return Value::object({{"id", qint64(i + 1)},
                        {"platform", i % 2 ? "Binance" : "OKX"},
                        {"name", name},
                        {"status", 1},
                        {"message", ""},
                        {"updatedAt", qint64(1'700'000'000'000) + i}});
}

// kNodes in all: two thirds accounts, the rest mounts on the first accounts.
struct TreeRig {
  TreeRig() {
    bench::ensureApplication();
    auto& r = ServiceRegistry::instance();
    r.reset();
    mounts = &r.put(std::make_unique<BlueprintTradeMountService>());
    auto& runtime = r.put(std::make_unique<BlueprintLiveRuntimeManager>(*mounts));
    r.put(std::make_unique<BlueprintController>(runtime, *mounts));
    const int accounts = kNodes * 2 / 3;
    std::vector<Value> rows;
    std::vector<BlueprintTradeMount> mounted;
    for (int i = 0; i < accounts; ++i) rows.push_back(accountRow(i, QStringLiteral("desk %1").arg(i)));
    for (int i = 0; i < kNodes - accounts; ++i) {
      BlueprintTradeMount m;
      m.id = QStringLiteral("m%1").arg(i);
      m.accountKey = (i % 2 ? QStringLiteral("OKX") : QStringLiteral("Binance")) + QStringLiteral(":id:") +
                     QString::number(i + 1);
      m.accountName = QStringLiteral("desk %1").arg(i);
      m.blueprintName = QStringLiteral("Grid %1").arg(i);
      m.symbol = QStringLiteral("BTCUSDT");
      mounted.push_back(std::move(m));
    }
    mounts->mounts().assign(std::move(mounted));
    AppConstants::apiAccount().assign(std::move(rows));
    page = std::make_unique<ResourceManagementPage>();
    page->resize(kTreeWidth, kTreeHeight);
    page->show();
    QCoreApplication::processEvents();
  }
  ~TreeRig() {
    page.reset();
    AppConstants::apiAccount().clear();
    ServiceRegistry::instance().reset();
  }
  BlueprintTradeMountService* mounts = nullptr;
  std::unique_ptr<ResourceManagementPage> page;
};

void BM_ResourceTreeRebuild(benchmark::State& state) {
  TreeRig rig;
  QImage image(kTreeWidth, kTreeHeight, QImage::Format_ARGB32_Premultiplied);
  int turn = 0;
  for (auto _ : state) {
    const QString name = QStringLiteral("renamed %1").arg(turn++);
    AppConstants::apiAccount().update([&](std::vector<Value>& rows) { rows[0] = accountRow(0, name); });
    QCoreApplication::processEvents();
    rig.page->render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["nodes"] = double(kNodes);
}
BENCHMARK(BM_ResourceTreeRebuild)->Unit(benchmark::kMillisecond);

ValueList tableRows(int changed) {
  ValueList rows;
  for (int i = 0; i < kNodes; ++i) {
    rows.push_back(Value::object({{"symbol", i % 2 ? "BTCUSDT" : "ETHUSDT"},
                                  {"side", i % 3 ? "BUY" : "SELL"},
                                  {"type", i % 2 ? "LIMIT" : "MARKET"},
                                  {"price", 100.0 + i + (i == 0 ? changed : 0)},
                                  {"quantity", 0.5 + i},
                                  {"filled", 0.25},
                                  {"status", "NEW"},
                                  {"time", qint64(1'709'251'200'000) + i * 60'000}}));
  }
  return rows;
}

// The baseline: the table of app_table_bench.cpp (eight columns at
// 1200 x 700) refreshed with 500 rows, one of them changed.
void BM_ResourceTreeBaselineAppTableRefresh(benchmark::State& state) {
  bench::ensureApplication();
  std::vector<AppTableColumn> columns;
  for (const char* key : {"symbol", "side", "type", "price", "quantity", "filled", "status", "time"}) {
    columns.push_back({.title = QString::fromLatin1(key), .key = QString::fromLatin1(key), .width = kTableWidth / 8});
  }
  AppTable table({.columns = columns, .rows = tableRows(0), .headerHeight = 28, .rowHeight = 34});
  table.resize(kTableWidth, kTableHeight);
  table.show();
  QCoreApplication::processEvents();
  QImage image(kTableWidth, kTableHeight, QImage::Format_ARGB32_Premultiplied);
  int turn = 0;
  for (auto _ : state) {
    AppTableOptions options = table.options();
    options.rows = tableRows(++turn);
    table.setOptions(std::move(options));
    QCoreApplication::processEvents();
    table.render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["rows"] = double(kNodes);
}
BENCHMARK(BM_ResourceTreeBaselineAppTableRefresh)->Unit(benchmark::kMillisecond);

}  // namespace
