// The positions panel's open-order list rebuilt from 500 open orders of
// three accounts over the five exchanges: the account filter, five pending
// in-place edits, HTX legs, the time sort, Binance groups (a third of the
// Binance orders are "jv_otsl_" triples), the stable display order and the
// three sub-tabs (OKX orders with both legs split). The list must rebuild
// within 5 ms; "cached" is the same snapshot asked for again, which the
// list answers without a run.
#include "foundation/scheduler.h"
#include "foundation/value.h"
#include "pages/main/home/data_list/controller/futures_open_order_classifier.h"
#include "pages/main/home/data_list/controller/futures_open_order_pipeline.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

using namespace kw;

const QString kAccount = QStringLiteral("id:1");

ValueList openOrders(int count) {
  std::mt19937_64 random(count);
  std::uniform_real_distribution<double> price(10, 70000);
  const QStringList accounts = {"id:1", "id:2", "id:3"};
  const QStringList platforms = {"BINANCE", "OKX", "HTX", "BYBIT", "BITGET"};
  const QStringList symbols = {"BTCUSDT", "ETHUSDT", "SOLUSDT", "DOGEUSDT", "XRPUSDT"};
  ValueList rows;
  for (int i = 0; i < count; ++i) {
    const QString platform = platforms[i % platforms.size()];
    Value row = Value::object({{"platform", platform},
                               {"accountKey", accounts[(i / 5) % accounts.size()]},
                               {"symbol", symbols[(i / 15) % symbols.size()]},
                               {"side", i % 2 ? "BUY" : "SELL"},
                               {"type", "LIMIT"},
                               {"orderId", QString::number(100000 + i)},
                               {"price", price(random)},
                               {"qty", "0.5"},
                               {"time", qint64(1'700'000'000'000) + i * 997 % 50'000}});
    if (platform == QLatin1String("BINANCE") && i % 3 == 0) {
      row.insert(QStringLiteral("clientOrderId"), QStringLiteral("jv_otsl_%1_%2").arg(i / 30).arg(i % 30));
      if (i % 2) {
        row.insert(QStringLiteral("type"), QStringLiteral("TAKE_PROFIT_MARKET"));
        row.insert(QStringLiteral("stopPrice"), price(random));
        row.insert(QStringLiteral("reduceOnly"), true);
      }
    } else if (platform == QLatin1String("OKX") && i % 2) {
      row.insert(QStringLiteral("algoId"), QStringLiteral("a%1").arg(i));
      row.insert(QStringLiteral("ordType"), QStringLiteral("conditional"));
      row.insert(QStringLiteral("tpTriggerPx"), QString::number(price(random)));
      row.insert(QStringLiteral("slTriggerPx"), QString::number(price(random)));
    } else if (platform == QLatin1String("HTX") && i % 2) {
      row.insert(QStringLiteral("isAlgo"), true);
      row.insert(QStringLiteral("tpTriggerPx"), price(random));
      row.insert(QStringLiteral("relation_order_id"), QString::number(100000 + i - 5));
    }
    rows.push_back(row);
  }
  return rows;
}

ValueList ofAccount(const ValueList& rows) {
  ValueList kept;
  for (const Value& row : rows) {
    if (row.get(QStringLiteral("accountKey")).stringRef() == kAccount) kept.push_back(row);
  }
  return kept;
}

void addPendingEdits(FuturesOpenOrderPipeline& pipeline, const ValueList& rows) {
  int edited = 0;
  for (const Value& row : rows) {
    if (edited == 5) break;
    if (row.get(QStringLiteral("accountKey")).stringRef() != kAccount) continue;
    pipeline.pending().setPendingFuturesOpenOrderModify({row, 123.0, 0.5, 0, 0});
    ++edited;
  }
}

void BM_FuturesOpenOrderListRebuild(benchmark::State& state) {
  ScopedManualTime time;
  const ValueList rows = openOrders(int(state.range(0)));
  FuturesOpenOrderPipeline pipeline(ofAccount);
  pipeline.applyFuturesOpenOrderFilters(rows);
  addPendingEdits(pipeline, rows);
  size_t shown = 0;
  for (auto _ : state) {
    const ValueList display = pipeline.applyFuturesOpenOrderFilters(rows);
    shown = 0;
    for (int tab = 0; tab < FuturesOpenOrderClassifier::kTypeTabCount; ++tab) {
      shown += FuturesOpenOrderClassifier::filterFuturesOpenOrdersByType(display, tab).size();
    }
    benchmark::DoNotOptimize(shown);
  }
  state.counters["rows_shown"] = double(shown);
}
BENCHMARK(BM_FuturesOpenOrderListRebuild)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_FuturesOpenOrderListCached(benchmark::State& state) {
  ScopedManualTime time;
  const ValueList rows = openOrders(int(state.range(0)));
  FuturesOpenOrderPipeline pipeline(ofAccount);
  addPendingEdits(pipeline, rows);
  const FuturesOpenOrderPipeline::RunInputs inputs{7, kAccount, QString(), true};
  for (auto _ : state) {
    benchmark::DoNotOptimize(pipeline.displayRows(inputs, [&] { return rows; }).size());
  }
}
BENCHMARK(BM_FuturesOpenOrderListCached)->Arg(500)->Unit(benchmark::kMicrosecond);

}  // namespace
