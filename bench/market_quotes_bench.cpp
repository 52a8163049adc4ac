// The market quotes tab's controller under ticker batches of 3,000 symbols:
// - BM_MarketQuotesFilterAndSort/rows:3000/filter:<f>/sort:<s>: one batch
//   into the stream service's market list, which the controller filters
//   (f 0: the USDT tab, half the rows; 1: a search text over every tab) and
//   sorts (s 0: the default order; 1: by change, descending; 2: by pair)
//   into its shown rows, telling the views what changed.
//   Aim: under 3 ms a batch.
// Prints the median and p99 of its steps.
#include "bench_application.h"
#include "bench_counters.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "market_ticker_batches.h"
#include "pages/main/controllers/market_trade_controller.h"
#include "services/market_data/stream_service.h"
#include "services/settings/config_service.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace kw;

void BM_MarketQuotesFilterAndSort(benchmark::State& state) {
  bench::ensureApplication();
  static const auto batches = bench::marketTickerBatches(int(state.range(0)), 64);
  ScopedManualTime time;
  auto& r = ServiceRegistry::instance();
  r.reset();
  ConfigService& config = r.put(std::make_unique<ConfigService>());
  config.marketMode().set(QStringLiteral("Spot"));
  config.symbolNavList().assign({QStringLiteral("USDT"), QStringLiteral("BTC"), QStringLiteral("ETH")});
  StreamService& stream = r.put(std::make_unique<StreamService>());
  MarketTradeController& quotes = r.put(std::make_unique<MarketTradeController>());
  stream.marketData().assign(batches[0]);
  quotes.setActiveNavIndex(1);
  if (state.range(1) == 1) quotes.setSearchText(QStringLiteral("C1"));
  if (state.range(2) == 1) {
    quotes.toggleSort(MarketTradeSortField::change);
    quotes.toggleSort(MarketTradeSortField::change);
  } else if (state.range(2) == 2) {
    quotes.toggleSort(MarketTradeSortField::pair);
  }
  size_t next = 1;
  std::vector<double> us;
  QElapsedTimer clock;
  for (auto _ : state) {
    const std::vector<SymbolModel>& batch = batches[next++ % batches.size()];
    clock.start();
    stream.marketData().assign(batch);
    us.push_back(double(clock.nsecsElapsed()) / 1000.0);
    benchmark::DoNotOptimize(quotes.rows().data());
  }
  state.counters["shown_rows"] = double(quotes.rows().size());
  bench::reportMedianAndP99(state, us, "batch_");
  const double median = state.counters["batch_median_us"];
  std::printf("market quotes, %d rows, filter %d, sort %d: batch median %.0f us (aim under 3000 us): %s\n",
              int(state.range(0)), int(state.range(1)), int(state.range(2)), median, median < 3000 ? "met" : "missed");
  r.reset();
}
BENCHMARK(BM_MarketQuotesFilterAndSort)
    ->ArgNames({"rows", "filter", "sort"})
    ->ArgsProduct({{3000}, {0, 1}, {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
