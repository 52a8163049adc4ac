// The positions panel's spot tables over a logged-in Binance account: 500
// open orders, every other one with its take-profit and stop-loss legs
// (1,000 rows), 2,000 order-history rows and 5,000 trades.
// - the open-order rebuild: merge, display rows and the tab's count (aim
//   under 5 ms), and the merge alone, both through the list's own path (its
//   groups left to be made, then every one made, as a list showing all its
//   rows makes them);
// - the trade-history rows: the order lookup, then one trade row per
//   trade, kept from the last refresh unless its trade or order changed
//   (aim under 8 ms), and the first build of them all;
// - the open-order tab refreshed at 1200 x 700 with new rows and painted
//   by its window (bench/panel_refreshes.h says what it paints into),
//   beside the kit's table as bench/app_table_bench.cpp sets it up given
//   new rows and painted the same way (aim: at most 1.3 times the plain
//   table's); the ...Rendered pair is the earlier form, which also rendered
//   each side into an image after the window's paint (a second paint the
//   terminal does not do).
#include "app_table_rows.h"
#include "bench_application.h"
#include "common/utils/account_key_utils.h"
#include "common/values/app_constants.h"
#include "foundation/service_registry.h"
#include "foundation/value.h"
#include "kit/widgets/tables/app_table.h"
#include "pages/main/home/data_list/controller/home_data_list_controller.h"
#include "pages/main/home/data_list/controller/spot_history_rows.h"
#include "pages/main/home/data_list/controller/spot_open_order_merge.h"
#include "pages/main/home/data_list/controller/spot_order_rows.h"
#include "pages/main/home/data_list/view/spot_order_list_view.h"
#include "panel_refreshes.h"
#include "panel_services.h"
#include "services/accounts/api_account_service.h"
#include "services/settings/config_service.h"
#include "services/system/log_service.h"
#include "shared_keys.h"
#include "trading/presentation/home_presentation_bridge_service.h"

#include <QCoreApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

namespace {

using namespace kw;

constexpr int kWidth = 1200;
constexpr int kHeight = 700;
constexpr int kOrders = 500;
constexpr int kHistory = 2000;
constexpr int kTrades = 5000;
constexpr qint64 kTime = 1'700'000'000'000;

const QStringList& symbols() {
  static const QStringList s = {"BTCUSDT", "ETHUSDT", "SOLUSDT", "DOGEUSDT", "XRPUSDT"};
  return s;
}

// 500 entries; every other one carries a take-profit and a stop-loss leg
// under the terminal's own client ids. A seed moves the prices.
ValueList openOrders(const QString& key, int seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> price(0.5, 70000);
  ValueList rows;
  rows.reserve(kOrders * 2);
  for (int i = 0; i < kOrders; ++i) {
    const double p = std::round(price(random) * 100) / 100;
    const QString symbol = symbols()[i % symbols().size()];
    const bool grouped = i % 2 == 0;
    const QString stem = QStringLiteral("jv_spot_tpsl_%1").arg(kTime + i);
    const auto order = [&](const QString& id, const QString& client, const char* type, const char* side, double at) {
      return Value::object({{"accountKey", key},
                            {"platform", "Binance"},
                            {"account", "Main"},
                            {"symbol", symbol},
                            {"orderId", id},
                            {"clientOrderId", client},
                            {"type", type},
                            {"side", side},
                            {"price", at},
                            {"origQty", 0.25},
                            {"executedQty", i % 5 == 0 ? 0.1 : 0.0},
                            {"status", "NEW"},
                            {"time", kTime + i * 1000}});
    };
    const QString id = QString::number(100000 + i * 3);
    rows.push_back(order(id, grouped ? stem + "_main" : "web_" + id, "LIMIT", "BUY", p));
    if (!grouped) continue;
    rows.push_back(order(QString::number(100001 + i * 3), stem + "_tp", "TAKE_PROFIT_LIMIT", "SELL", p * 1.1));
    rows.push_back(order(QString::number(100002 + i * 3), stem + "_sl", "STOP_LOSS_LIMIT", "SELL", p * 0.9));
  }
  return rows;
}

ValueList historyOrders(const QString& key) {
  ValueList rows;
  rows.reserve(kHistory);
  for (int i = 0; i < kHistory; ++i) {
    rows.push_back(Value::object({{"accountKey", key},
                                  {"platform", "Binance"},
                                  {"account", "Main"},
                                  {"symbol", symbols()[i % symbols().size()]},
                                  {"orderId", QString::number(i)},
                                  {"type", i % 2 ? "LIMIT" : "MARKET"},
                                  {"side", i % 3 ? "BUY" : "SELL"},
                                  {"price", 100.0 + i},
                                  {"origQty", 1.5},
                                  {"executedQty", 1.5},
                                  {"status", "FILLED"},
                                  {"time", kTime - i * 60'000}}));
  }
  return rows;
}

ValueList trades(const QString& key) {
  ValueList rows;
  rows.reserve(kTrades);
  for (int i = 0; i < kTrades; ++i) {
    rows.push_back(Value::object({{"accountKey", key},
                                  {"platform", "Binance"},
                                  {"account", "Main"},
                                  {"symbol", symbols()[(i / 2) % symbols().size()]},
                                  {"orderId", QString::number(i / 2)},
                                  {"id", QString::number(i)},
                                  {"price", i % 7 ? Value(100.0 + i) : Value("0")},
                                  {"qty", 0.75},
                                  {"commission", QStringLiteral("0.0%1 USDT").arg(i % 9)},
                                  {"commissionAsset", "USDT"},
                                  {"time", kTime - i * 30'000}}));
  }
  return rows;
}

void BM_SpotOpenOrderRebuild(benchmark::State& state) {
  bench::PanelServices services(QStringLiteral("Spot"), false);
  HomeDataListController controller;
  const ValueList rows = openOrders(services.key, 1);
  for (auto _ : state) {
    const ValueList filtered = controller.applyFilters(rows);
    const ValueList merged = SpotOpenOrderMerge::pendingForUi(filtered);
    ValueList display;
    display.reserve(merged.size());
    for (const Value& row : merged) display.push_back(SpotOrderRows::buildDisplayRow(SpotOpenOrderMerge::made(row)));
    benchmark::DoNotOptimize(display.data());
    benchmark::DoNotOptimize(controller.countSpotOpenOrdersForDisplay(rows, true));
  }
  state.counters["rows"] = double(rows.size());
}
BENCHMARK(BM_SpotOpenOrderRebuild)->Unit(benchmark::kMicrosecond);

// Of the rebuild: the merge of the 1,000 rows alone.
void BM_SpotOpenOrderMerge(benchmark::State& state) {
  bench::PanelServices services(QStringLiteral("Spot"), false);
  const ValueList rows = openOrders(services.key, 1);
  for (auto _ : state) {
    const ValueList pending = SpotOpenOrderMerge::pendingForUi(rows);
    for (const Value& row : pending) {
      Value made = SpotOpenOrderMerge::made(row);
      benchmark::DoNotOptimize(made);
    }
  }
  state.counters["rows"] = double(rows.size());
}
BENCHMARK(BM_SpotOpenOrderMerge)->Unit(benchmark::kMicrosecond);

// The tab's refresh as the list makes it: the rows kept from the last one
// by trade, so only trades (or their orders) that changed are built; one
// trade in a thousand is new on each refresh.
void BM_SpotTradeHistoryRows(benchmark::State& state) {
  bench::PanelServices services(QStringLiteral("Spot"), false);
  HomeDataListController controller;
  const ValueList history = historyOrders(services.key);
  const ValueList open = openOrders(services.key, 1);
  ValueList all = trades(services.key);
  SpotTradeRowCache cache;
  int turn = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = turn++ % 1000; i < kTrades; i += 1000) all[size_t(i)].insert(QStringLiteral("qty"), Value(0.5 + turn));
    state.ResumeTiming();
    const SpotHistoryRows::TradeOrderLookup lookup = cache.lookup(history, open);
    const ValueList filtered = controller.applyFilters(all);
    const ValueList rows = cache.rows(filtered, lookup);
    benchmark::DoNotOptimize(rows.data());
  }
  state.counters["trades"] = kTrades;
}
BENCHMARK(BM_SpotTradeHistoryRows)->Unit(benchmark::kMicrosecond);

// Every row built afresh: the tab's first build.
void BM_SpotTradeHistoryRowsFirstBuild(benchmark::State& state) {
  bench::PanelServices services(QStringLiteral("Spot"), false);
  HomeDataListController controller;
  const ValueList history = historyOrders(services.key);
  const ValueList open = openOrders(services.key, 1);
  const ValueList all = trades(services.key);
  for (auto _ : state) {
    const SpotHistoryRows::TradeOrderLookup lookup = SpotHistoryRows::buildTradeOrderLookup(history, open);
    const ValueList filtered = controller.applyFilters(all);
    ValueList rows;
    rows.reserve(filtered.size());
    for (const Value& trade : filtered) rows.push_back(SpotHistoryRows::buildTradeRow(trade, lookup));
    benchmark::DoNotOptimize(rows.data());
  }
  state.counters["trades"] = kTrades;
}
BENCHMARK(BM_SpotTradeHistoryRowsFirstBuild)->Unit(benchmark::kMicrosecond);

// The open-order tab with the 500 orders (250 of them merged with their
// legs), given a new set of prices on each refresh.
void spotOpenOrderListRefreshes(benchmark::State& state, bench::PanelFrame form) {
  bench::PanelServices services(QStringLiteral("Spot"), false);
  HomeDataListController controller;
  controller.currentTabIndex().set(SpotOrderListView::kOpenOrders);
  // Named as the exchanges' mappings name an order's fields (bench/shared_keys.h).
  const ValueList sets[2] = {bench::withSharedKeys(openOrders(services.key, 1)),
                             bench::withSharedKeys(openOrders(services.key, 2))};
  int shown = 0;
  SpotOrderListSources sources;
  sources.openOrders = [&] { return sets[shown]; };
  SpotOrderListView view(controller, std::move(sources), {});
  view.resize(kWidth, kHeight);
  view.show();
  QCoreApplication::processEvents();
  bench::runPanelRefreshes(
      state, view, QSize(kWidth, kHeight), [&](int set) { shown = set; }, [&] { view.rebuild(); }, form);
  state.counters["rows"] = double(view.rows().size());
  state.counters["rows_in_view"] = double(view.table()->rowsInView().second - view.table()->rowsInView().first);
}

void BM_SpotOpenOrderListRefresh(benchmark::State& state) {
  spotOpenOrderListRefreshes(state, bench::PanelFrame::window);
}
BENCHMARK(BM_SpotOpenOrderListRefresh)->Unit(benchmark::kMicrosecond);

void BM_SpotOpenOrderListRefreshRendered(benchmark::State& state) {
  spotOpenOrderListRefreshes(state, bench::PanelFrame::windowAndImage);
}
BENCHMARK(BM_SpotOpenOrderListRefreshRendered)->Unit(benchmark::kMicrosecond);

// The plain table of bench/app_table_bench.cpp at the panel's row height.
void BM_SpotBesideAppTablePlainRefresh(benchmark::State& state) {
  bench::runPlainTableRefreshes(state, kOrders, QSize(kWidth, kHeight));
}
BENCHMARK(BM_SpotBesideAppTablePlainRefresh)->Unit(benchmark::kMicrosecond);

void BM_SpotBesideAppTablePlainRefreshRendered(benchmark::State& state) {
  bench::runPlainTableRefreshes(state, kOrders, QSize(kWidth, kHeight), bench::PanelFrame::windowAndImage);
}
BENCHMARK(BM_SpotBesideAppTablePlainRefreshRendered)->Unit(benchmark::kMicrosecond);

}  // namespace
