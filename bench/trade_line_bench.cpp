// The trade lines of the home board's panels after one pushed change of
// the order lists: 500 rows over three accounts, eight futures panels of
// four symbols, and one order of the current account moved by a tick. Each
// panel rebuilds its lines from a fresh snapshot, lays its pending
// overrides over them and compares them with what it shows. Per panel,
// beside a bare copy of the panel's rows (the least any rebuild must
// read), in the same run. The aim: under 1 ms per panel. A push that
// changes nothing of a panel's lines assigns (and so repaints) nothing.
#include "bench_application.h"
#include "bench_counters.h"
#include "order_socket_peer.h"
#include "common/values/app_constants.h"
#include "foundation/diagnostics.h"
#include "foundation/service_registry.h"
#include "services/order/order_service.h"
#include "services/settings/config_service.h"
#include "trading/chart_window/chart_window_model.h"
#include "trading/trade_lines/trading_snapshot_bridge_service.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using kw::bench::steadyNs;

constexpr int kRows = 500;
constexpr int kPanels = 8;
const QStringList kSymbols{QStringLiteral("BTCUSDT"), QStringLiteral("ETHUSDT"), QStringLiteral("SOLUSDT"),
                           QStringLiteral("BNBUSDT")};
const QStringList kAccounts{QStringLiteral("id:1"), QStringLiteral("id:2"), QStringLiteral("id:3")};

kw::Value row(std::initializer_list<std::pair<const char*, kw::Value>> entries) {
  kw::ValueMap out;
  for (const auto& [key, value] : entries) out.insert({QString::fromLatin1(key), value});
  return kw::Value(std::move(out));
}

// Per account and symbol: a long position with TP and SL, then limit
// orders, some with their own TP and SL, until 500 rows in all.
struct Rows {
  kw::ValueList positions;
  kw::ValueList orders;
};

Rows makeRows() {
  Rows rows;
  for (const QString& account : kAccounts) {
    for (const QString& symbol : kSymbols) {
      rows.positions.push_back(row({{"accountKey", account}, {"platform", "BINANCE"}, {"symbol", symbol},
                                    {"positionSide", "LONG"}, {"positionAmt", 0.5}, {"entryPrice", "100"},
                                    {"takeProfitPrice", 120.0}, {"stopLossPrice", 90.0}}));
    }
  }
  for (int i = 0; int(rows.positions.size() + rows.orders.size()) < kRows; ++i) {
    const QString account = kAccounts[i % kAccounts.size()];
    const QString symbol = kSymbols[(i / kAccounts.size()) % kSymbols.size()];
    kw::Value order = row({{"accountKey", account}, {"platform", "BINANCE"}, {"symbol", symbol},
                           {"side", i % 2 ? "SELL" : "BUY"}, {"type", "LIMIT"}, {"positionSide", "BOTH"},
                           {"price", QString::number(95.0 + (i % 40) * 0.25)}, {"orderId", QString::number(1000 + i)},
                           {"clientOrderId", QStringLiteral("c%1").arg(i)}, {"status", "NEW"}});
    if (i % 5 == 0) {
      order.insert(QStringLiteral("takeProfitPrice"), 130.0);
      order.insert(QStringLiteral("stopLossPrice"), 80.0);
    }
    rows.orders.push_back(order);
  }
  return rows;
}

struct Rig {
  bool application = kw::bench::ensureApplication();
  kw::OrderService* orders = nullptr;
  std::vector<std::unique_ptr<kw::ChartWindowModel>> panels;
  std::vector<int> assignments;
  Rows rows = makeRows();
  int tick = 0;

  Rig() {
    kw::setDiagnosticSink([](const QString&) {});
    auto& r = kw::ServiceRegistry::instance();
    r.put(std::make_unique<kw::ConfigService>());
    orders = &r.put(std::make_unique<kw::OrderService>());
    r.put(std::make_unique<kw::TradingSnapshotBridgeService>());
    kw::ValueList accounts;
    for (int i = 0; i < kAccounts.size(); ++i) {
      accounts.push_back(kw::Value::object({{QStringLiteral("id"), i + 1},
                                            {QStringLiteral("platform"), QStringLiteral("Binance")},
                                            {QStringLiteral("name"), QStringLiteral("bench %1").arg(i + 1)},
                                            {QStringLiteral("status"), 1}}));
    }
    kw::AppConstants::apiAccount().assign(accounts);
    orders->futuresPositions.assign(rows.positions);
    orders->futuresOpenOrders.assign(rows.orders);
    assignments.assign(kPanels, 0);
    for (int i = 0; i < kPanels; ++i) {
      const QString symbol = kSymbols[i % kSymbols.size()];
      panels.push_back(std::make_unique<kw::ChartWindowModel>(
          kw::ChartWindowModelArgs{.symbol = symbol, .prefix = symbol.chopped(4), .suffix = QStringLiteral("USDT"),
                                   .type = QStringLiteral("Futures"), .mode = QStringLiteral("USDT"),
                                   .interval = i < 4 ? QStringLiteral("15m") : QStringLiteral("1h")}));
      panels.back()->tradeLines().changes([this, i](auto&&...) { ++assignments[size_t(i)]; }, watchers);
    }
  }
  ~Rig() {
    watchers.release();
    panels.clear();
    kw::AppConstants::apiAccount().clear();
    kw::ServiceRegistry::instance().reset();
    kw::setDiagnosticSink({});
  }

  // One order of the first account moved by a tick (changed), or the same
  // rows pushed again (equal).
  void push(bool changed) {
    kw::ValueList next = orders->futuresOpenOrders.items();
    if (changed) {
      kw::Value moved = next[0].shallowCopy();
      moved.insert(QStringLiteral("price"), QString::number((++tick % 2) ? 95.1 : 95.0));
      next[0] = moved;
    }
    orders->futuresOpenOrders.assign(std::move(next));
  }

  kw::Lifetime watchers;
};

Rig& rig() {
  static Rig instance;
  return instance;
}

// The push reaches every panel through the snapshot counter, each panel
// rebuilding in turn; the span is divided by the panels. The bare copy
// takes the rows of one panel's account and symbol out of both lists.
void BM_TradeLinePanelsRebuildAfterPush(benchmark::State& state) {
  Rig& r = rig();
  std::vector<double> perPanelUs, copyUs;
  const int before = r.assignments[0];
  int pushes = 0;
  for (auto _ : state) {
    const qint64 begin = steadyNs();
    r.push(true);
    const qint64 rebuilt = steadyNs() - begin;
    ++pushes;
    const qint64 copyBegin = steadyNs();
    kw::ValueList copy;
    for (const kw::ObservableList<kw::Value>* list : {&r.orders->futuresPositions, &r.orders->futuresOpenOrders}) {
      for (const kw::Value& item : list->items()) {
        if (item.value(QStringLiteral("accountKey")).toString() == kAccounts[0] &&
            item.value(QStringLiteral("symbol")).toString() == kSymbols[0]) {
          copy.push_back(item.shallowCopy());
        }
      }
    }
    benchmark::DoNotOptimize(copy);
    const qint64 copied = steadyNs() - copyBegin;
    perPanelUs.push_back(double(rebuilt) / 1000 / kPanels);
    copyUs.push_back(double(copied) / 1000);
    state.SetIterationTime(double(rebuilt) / 1e9 / kPanels);
  }
  if (r.assignments[0] - before != pushes) {
    state.SkipWithError("the moved order's panel did not take its new lines once per push");
    return;
  }
  kw::bench::reportMedianAndP99(state, perPanelUs, "panel_");
  kw::bench::reportMedianAndP99(state, copyUs, "copy_");
  state.counters["ratio"] = state.counters["panel_median_us"] / state.counters["copy_median_us"];
}
BENCHMARK(BM_TradeLinePanelsRebuildAfterPush)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(500);

// The same rows pushed again: every panel rebuilds and compares, and none
// takes new lines.
void BM_TradeLinePanelsEqualPush(benchmark::State& state) {
  Rig& r = rig();
  std::vector<double> perPanelUs;
  std::vector<int> before = r.assignments;
  for (auto _ : state) {
    const qint64 begin = steadyNs();
    r.push(false);
    const qint64 rebuilt = steadyNs() - begin;
    perPanelUs.push_back(double(rebuilt) / 1000 / kPanels);
    state.SetIterationTime(double(rebuilt) / 1e9 / kPanels);
  }
  if (r.assignments != before) {
    state.SkipWithError("an equal push assigned new lines");
    return;
  }
  kw::bench::reportMedianAndP99(state, perPanelUs, "panel_");
}
BENCHMARK(BM_TradeLinePanelsEqualPush)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(500);

}  // namespace
