// The positions panel's positions tab refreshed with 500 positions of the
// logged-in account at 1200 x 700: each refresh hands the order service new
// prices, rebuilds the list (rows, filters, order, display rows, the table's
// options and the cells of the rows in view, the summary bar when its sums
// change) and the window's paint of the tab (bench/panel_refreshes.h says
// what it paints into). Beside it, the kit's table as
// bench/app_table_bench.cpp sets it up (eight plain columns over 500
// order-history rows) given new rows and painted the same way. Aim: the
// positions refresh at most 1.3 times the plain table's. The ...Rendered
// pair is the earlier form, which also rendered each side into an image
// after the window's paint (a second paint the terminal does not do).
#include "app_table_rows.h"
#include "bench_application.h"
#include "common/utils/account_key_utils.h"
#include "common/values/app_constants.h"
#include "foundation/service_registry.h"
#include "foundation/value.h"
#include "kit/widgets/tables/app_table.h"
#include "pages/main/home/data_list/controller/home_data_list_controller.h"
#include "pages/main/home/data_list/view/futures_position_list_view.h"
#include "pages/main/home/data_list/view/home_data_list_page.h"
#include "panel_refreshes.h"
#include "panel_services.h"
#include "services/accounts/api_account_service.h"
#include "services/order/order_service.h"
#include "services/settings/config_service.h"
#include "services/system/log_service.h"
#include "shared_keys.h"
#include "trading/presentation/home_presentation_bridge_service.h"
#include "trading/trade_lines/trading_snapshot_bridge_service.h"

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
constexpr int kRows = 500;

// Two sets of rows, one seeded walk apart, so each refresh shows new values.
std::vector<Value> positions(const QString& accountKey, int seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> price(0.5, 70000);
  std::uniform_real_distribution<double> pnl(-500, 500);
  const QStringList symbols = {"BTCUSDT", "ETHUSDT", "SOLUSDT", "DOGEUSDT", "XRPUSDT"};
  std::vector<Value> rows;
  rows.reserve(kRows);
  for (int i = 0; i < kRows; ++i) {
    const bool buy = i % 3 != 0;
    const double mark = std::round(price(random) * 100) / 100;
    rows.push_back(Value::object({{"accountKey", accountKey},
                                  {"platform", "Binance"},
                                  {"account", "Main"},
                                  {"symbol", symbols[i % symbols.size()] + QString::number(i)},
                                  {"side", buy ? "BUY" : "SELL"},
                                  {"positionSide", buy ? "LONG" : "SHORT"},
                                  {"qty", buy ? 0.5 : -0.5},
                                  {"notional", (buy ? 0.5 : -0.5) * mark},
                                  {"openAvgPrice", mark * 0.98},
                                  {"closePrice", mark * 0.8},
                                  {"currentPrice", mark},
                                  {"margin", mark * 0.05},
                                  {"marginRatio", 0.0123},
                                  {"unrealizedPnl", std::round(pnl(random) * 100) / 100},
                                  {"pnlRatio", 1.5},
                                  {"leverage", 10},
                                  {"marginType", "cross"},
                                  {"isPerpetual", true},
                                  {"marginCoin", "USDT"},
                                  {"takeProfitPrice", i % 2 ? mark * 1.1 : 0.0},
                                  {"stopLossPrice", i % 4 ? mark * 0.9 : 0.0},
                                  {"time", qint64(1'700'000'000'000) + i}}));
  }
  return rows;
}

void positionListRefreshes(benchmark::State& state, bench::PanelFrame form) {
  bench::PanelServices services(QStringLiteral("Futures"));
  // Named as the exchanges' mappings name a position's fields (bench/shared_keys.h).
  const std::vector<Value> sets[2] = {bench::withSharedKeys(positions(services.key, 1)),
                                      bench::withSharedKeys(positions(services.key, 2))};
  auto page = std::make_unique<HomeDataListPage>();
  page->resize(kWidth, kHeight + 40);  // the tab bar above the list
  page->show();
  QCoreApplication::processEvents();
  auto* list = qobject_cast<FuturesPositionListView*>(page->tabsContent());
  if (list == nullptr) {
    state.SkipWithError("the positions tab is not shown");
    return;
  }
  bench::runPanelRefreshes(
      state, *list, QSize(kWidth, kHeight), [&](int set) { services.orders->futuresPositions.assign(sets[set]); },
      [&] { list->rebuild(); }, form);
  state.counters["rows"] = kRows;
  state.counters["rows_in_view"] = double(list->table()->rowsInView().second - list->table()->rowsInView().first);
  page.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_FuturesPositionListRefresh(benchmark::State& state) { positionListRefreshes(state, bench::PanelFrame::window); }
BENCHMARK(BM_FuturesPositionListRefresh)->Unit(benchmark::kMicrosecond);

void BM_FuturesPositionListRefreshRendered(benchmark::State& state) {
  positionListRefreshes(state, bench::PanelFrame::windowAndImage);
}
BENCHMARK(BM_FuturesPositionListRefreshRendered)->Unit(benchmark::kMicrosecond);

// Of the refresh: the 500 display rows alone.
void BM_FuturesPositionDisplayRows(benchmark::State& state) {
  bench::PanelServices services(QStringLiteral("Futures"));
  const std::vector<Value> rows = positions(services.key, 1);
  HomeDataListController controller;
  for (auto _ : state) {
    ValueList display;
    display.reserve(rows.size());
    for (const Value& row : rows)
      display.push_back(FuturesPositionListView::buildDisplayRow(row, controller.futuresPositions()));
    benchmark::DoNotOptimize(display.data());
  }
}
BENCHMARK(BM_FuturesPositionDisplayRows)->Unit(benchmark::kMicrosecond);

// The plain table of bench/app_table_bench.cpp at the panel's row height.
void BM_AppTablePlainRefresh(benchmark::State& state) {
  bench::runPlainTableRefreshes(state, kRows, QSize(kWidth, kHeight));
}
BENCHMARK(BM_AppTablePlainRefresh)->Unit(benchmark::kMicrosecond);

void BM_AppTablePlainRefreshRendered(benchmark::State& state) {
  bench::runPlainTableRefreshes(state, kRows, QSize(kWidth, kHeight), bench::PanelFrame::windowAndImage);
}
BENCHMARK(BM_AppTablePlainRefreshRendered)->Unit(benchmark::kMicrosecond);

}  // namespace
