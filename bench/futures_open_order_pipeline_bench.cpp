// The positions panel's open-order list rebuilt from 500 open orders of
// three accounts over the five exchanges: the account filter, five pending
// in-place edits, HTX legs, the time sort, Binance groups (a third of the
// Binance orders are "jv_otsl_" triples), the stable display order and the
// three sub-tabs (OKX orders with both legs split). The list must rebuild
// within 5 ms; "cached" is the same snapshot asked for again, which the
// list answers without a run.
#include "futures_panel_rows.h"
#include "foundation/scheduler.h"
#include "foundation/value.h"
#include "pages/main/home/data_list/controller/futures_open_order_classifier.h"
#include "pages/main/home/data_list/controller/futures_open_order_pipeline.h"

#include <benchmark/benchmark.h>


namespace {

using namespace kw;
using kw::bench::openOrders;

const QString kAccount = QStringLiteral("id:1");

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
