// The backtest trade list of a grid strategy: 10,000 opening fills (an
// opening and an addition per grid cycle, twenty cycles open at a time) and
// a close for every cycle, through the reducer with its open-record index
// and, beside it, walking the list. Items are the closes; with the index a
// close costs the same at 1,000 and at 10,000 records.
#include "pages/blueprint/index/runs/blueprint_order_record_reducer.h"

#include <benchmark/benchmark.h>

#include <deque>

namespace {

using namespace kw;
using runtime::BlueprintRuntimeOrderIntent;

constexpr int kOpenLevels = 20;

BlueprintRuntimeOrderIntent gridFill(bool closing, const char* side, double price, qint64 cycle) {
  BlueprintRuntimeOrderIntent intent;
  intent.symbol = QStringLiteral("BTCUSDT");
  intent.side = QString::fromLatin1(side);
  intent.qty = closing ? 2 : 1;
  intent.fillPrice = price;
  intent.orderType = closing ? QStringLiteral("close_position") : QStringLiteral("market");
  intent.status = QStringLiteral("FILLED");
  intent.fee = 0.01;
  intent.extra = Value::object({{"positionOpenTimeMs", cycle}});
  return intent;
}

void runGrid(benchmark::State& state, bool indexed) {
  const int records = static_cast<int>(state.range(0));
  const BlueprintOrderRecordReducer& reducer = BlueprintOrderRecordReducer::shared();
  qint64 closes = 0;
  for (auto _ : state) {
    BlueprintOrderRecordList list;
    BlueprintOpenOrderIndex index;
    std::deque<qint64> openCycles;
    const auto apply = [&](const BlueprintRuntimeOrderIntent& intent, qint64 time) {
      if (indexed) {
        reducer.appendOrderRecord(intent, time, list, {}, index);
      } else {
        reducer.appendOrderRecord(intent, time, list);
      }
    };
    qint64 time = 1'700'000'000'000;
    for (int opened = 0; opened < records; opened += 2) {
      time += 60'000;
      const double level = 100 + opened % 40;
      apply(gridFill(false, "BUY", level, time), time);
      apply(gridFill(false, "BUY", level - 0.5, time), time + 1);
      openCycles.push_back(time);
      if (static_cast<int>(openCycles.size()) > kOpenLevels) {
        apply(gridFill(true, "SELL", level + 1, openCycles.front()), time + 2);
        openCycles.pop_front();
        ++closes;
      }
    }
    benchmark::DoNotOptimize(list.size());
  }
  state.SetItemsProcessed(closes);
}

void BM_BlueprintOrderRecordsGridIndexed(benchmark::State& state) { runGrid(state, true); }
void BM_BlueprintOrderRecordsGridWalked(benchmark::State& state) { runGrid(state, false); }

BENCHMARK(BM_BlueprintOrderRecordsGridIndexed)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlueprintOrderRecordsGridWalked)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
