// The positions panel rebuilt after a new futures snapshot, through its
// controller over the order service: 500 open orders and 2,000 history rows
// (1,000 orders, 1,000 positions) of three accounts, the first logged in.
// "Rebuild" is all the panel's lists worked out at once: the tab counts
// (positions, and open orders through the display pipeline), the open-order
// list's three sub-tabs, and the display rows of both history lists (the
// order history's first sub-tab: filter, classification, display rows).
// The panel builds the selected tab's list only, and the history lists
// only when their own rows change, so this is the upper bound; the aim is
// under 5 ms. The parts follow.
#include "futures_panel_rows.h"

#include "common/values/app_constants.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "pages/main/home/data_list/controller/home_data_list_controller.h"
#include "pages/main/home/data_list/view/futures_history_tables.h"
#include "services/accounts/api_account_service.h"
#include "services/order/order_service.h"
#include "services/settings/config_service.h"
#include "trading/trade_lines/trading_snapshot_bridge_service.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace kw;

constexpr int kOpenOrders = 500;
constexpr int kHistoryRows = 1000;  // of each kind: 2,000 history rows

// The services the panel reads, with account 1 logged in and the rows held.
class PanelRig {
 public:
  PanelRig() {
    auto& r = ServiceRegistry::instance();
    r.reset();
    r.put(std::make_unique<ConfigService>()).marketMode().set(HomeDataListController::kFutures);
    r.put(std::make_unique<ApiAccountService>());
    orders = &r.put(std::make_unique<OrderService>());
    snapshots = &r.put(std::make_unique<TradingSnapshotBridgeService>());
    ValueList accounts;
    for (int id = 1; id <= 3; ++id) {
      accounts.push_back(Value::object({{ApiAccountService::kId, Value(id)},
                                        {ApiAccountService::kPlatform, Value("Binance")},
                                        {ApiAccountService::kName, Value(QStringLiteral("Account %1").arg(id))},
                                        {ApiAccountService::kStatus, Value(1)},
                                        {ApiAccountService::kIsDefault, Value(id == 1 ? 1 : 0)}}));
    }
    AppConstants::apiAccount().assign(accounts);
    orders->futuresOpenOrders.assign(bench::openOrders(kOpenOrders));
    orders->futuresHistoryOrders.assign(bench::historyOrders(kHistoryRows));
    orders->futuresHistoryPositions.assign(bench::historyPositions(kHistoryRows));
    controller = std::make_unique<HomeDataListController>();
  }
  ~PanelRig() {
    controller.reset();
    AppConstants::apiAccount().assign({});
    ServiceRegistry::instance().reset();
  }
  void nextSnapshot() { snapshots->versionSignalForMarketType(HomeDataListController::kFutures).update([](int& v) { ++v; }); }

  ScopedManualTime time;
  OrderService* orders = nullptr;
  TradingSnapshotBridgeService* snapshots = nullptr;
  std::unique_ptr<HomeDataListController> controller;
};

// The open-order list's rows as the list asks for them: the pipeline's run
// of this snapshot (the tab count made it already), split by sub-tab.
size_t openOrderSubTabs(PanelRig& rig) {
  HomeDataListController& c = *rig.controller;
  const FuturesOpenOrderPipeline::RunInputs inputs{
      .snapshotVersion = rig.snapshots->versionSignalForMarketType(HomeDataListController::kFutures).current(),
      .accountKey = c.resolveCurrentLoginAccountKey().value_or(QString()),
      .keyword = QString(),
      .useListFilters = true};
  const ValueList& shown = c.futuresOpenOrders().displayRows(inputs, [&] {
    return FuturesOpenOrderPipeline::buildFuturesOpenOrderRows(c.buildCurrentTradingSnapshot());
  });
  size_t rows = 0;
  for (int tab = 0; tab < FuturesOpenOrderClassifier::kTypeTabCount; ++tab) {
    rows += HomeDataListController::filterFuturesOpenOrdersByType(shown, tab).size();
  }
  return rows;
}

size_t orderHistory(HomeDataListController& c, int subTab) {
  return FuturesOrderHistoryTable::displayRows(c.applyFilters(c.buildCurrentFuturesOrderHistoryRows()), subTab).size();
}

size_t positionHistory(HomeDataListController& c) {
  return FuturesPositionHistoryTable::displayRows(c.applyFilters(c.buildCurrentFuturesPositionHistoryRows())).size();
}

void BM_FuturesPanelRebuild(benchmark::State& state) {
  PanelRig rig;
  HomeDataListController& c = *rig.controller;
  size_t rows = 0;
  for (auto _ : state) {
    rig.nextSnapshot();
    rows = static_cast<size_t>(c.buildTabsWithCount().size());
    rows += openOrderSubTabs(rig);
    rows += orderHistory(c, 0);
    rows += positionHistory(c);
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = double(rows);
}
BENCHMARK(BM_FuturesPanelRebuild)->Unit(benchmark::kMicrosecond);

void BM_FuturesPanelOpenOrdersAndCounts(benchmark::State& state) {
  PanelRig rig;
  for (auto _ : state) {
    rig.nextSnapshot();
    benchmark::DoNotOptimize(rig.controller->buildTabsWithCount());
    benchmark::DoNotOptimize(openOrderSubTabs(rig));
  }
}
BENCHMARK(BM_FuturesPanelOpenOrdersAndCounts)->Unit(benchmark::kMicrosecond);

void BM_FuturesOrderHistoryList(benchmark::State& state) {
  PanelRig rig;
  size_t rows = 0;
  for (auto _ : state) {
    rows = orderHistory(*rig.controller, 0);
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows_shown"] = double(rows);
}
BENCHMARK(BM_FuturesOrderHistoryList)->Unit(benchmark::kMicrosecond);

void BM_FuturesPositionHistoryList(benchmark::State& state) {
  PanelRig rig;
  size_t rows = 0;
  for (auto _ : state) {
    rows = positionHistory(*rig.controller);
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows_shown"] = double(rows);
}
BENCHMARK(BM_FuturesPositionHistoryList)->Unit(benchmark::kMicrosecond);

}  // namespace
