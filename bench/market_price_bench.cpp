// The home tab's market list under ticker batches, as the stream service
// hands them on (every row's price and change moved, a seeded walk):
// - BM_MarketPriceTickerBatch/rows:3000/filter:<f>/sort:<s>: one batch into
//   the list of 3,000 symbols, filtered (f 0: the USDT quote tab, about
//   half the rows; 1: a search text) and sorted (s 0: price descending, the
//   default, whose order moves with the prices; 1: pair ascending, whose
//   order stays, so only the changed rows are announced), then the list's
//   frame rendered (360 x 800, about twenty rows in view). "batch_" is the
//   batch to the model's last announcement, "frame_" the whole step.
//   Aim: under 2 ms a step.
// - BM_MarketPriceRefresh/rows:500 beside BM_AppTableRefresh/rows:500: 500
//   rows refreshed and the frame rendered, the list through its model, the
//   kit's table (three columns of the same texts) through new options.
//   Aim: the list at most 1.5 times the table.
// Each prints the median and p99 of its steps.
#include "bench_allocations.h"
#include "bench_application.h"
#include "bench_counters.h"
#include "market_ticker_batches.h"
#include "common/models/symbol_model.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "foundation/value.h"
#include "kit/widgets/tables/app_table.h"
#include "pages/main/home/market_price/market_price_list_model.h"
#include "pages/main/home/market_price/market_price_widget.h"
#include "services/market_data/stream_service.h"
#include "services/settings/config_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QListView>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace {

using namespace kw;

constexpr int kWidth = 360;
constexpr int kHeight = 800;
constexpr int kBatches = 64;  // distinct batches, cycled

std::vector<std::vector<SymbolModel>> batchesOf(int count) { return bench::marketTickerBatches(count, kBatches); }

// The settings and the stream service the list follows; no database (no
// favourites), no network (its first load fails quietly and keeps the rows).
struct ListServices {
  ListServices() {
    bench::ensureApplication();
    auto& r = ServiceRegistry::instance();
    r.reset();
    config = &r.put(std::make_unique<ConfigService>());
    config->marketMode().set(QStringLiteral("Spot"));
    stream = &r.put(std::make_unique<StreamService>());
  }
  ~ListServices() { ServiceRegistry::instance().reset(); }
  ListServices(const ListServices&) = delete;
  ListServices& operator=(const ListServices&) = delete;

  ScopedManualTime time;
  ConfigService* config = nullptr;
  StreamService* stream = nullptr;
};

// The list shown at the home tab's column size, the quote tabs set, its
// first load run out, the first batch in.
std::unique_ptr<MarketPriceWidget> shownList(ListServices& services, const std::vector<SymbolModel>& first) {
  auto widget = std::make_unique<MarketPriceWidget>();
  widget->resize(kWidth, kHeight);
  widget->show();
  for (int i = 0; i < 20; ++i) {
    QCoreApplication::processEvents();
    services.time->advance(100);
  }
  services.config->symbolNavList().assign({QStringLiteral("USDT"), QStringLiteral("BTC"), QStringLiteral("ETH")});
  services.stream->marketData().assign(first);
  QCoreApplication::processEvents();
  return widget;
}

struct Step {
  std::vector<double> batchUs, frameUs;
  long long allocations = 0;
  long long steps = 0;
};

// One batch per iteration into the list, then its frame rendered.
void runBatches(benchmark::State& state, ListServices& services, MarketPriceWidget& widget,
                const std::vector<std::vector<SymbolModel>>& batches) {
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  size_t next = 1;
  // Fonts, glyphs and the view's layout warm, as after the first frames.
  for (int i = 0; i < 10; ++i) {
    services.stream->marketData().assign(batches[next++ % batches.size()]);
    widget.render(&image);
  }
  Step s;
  QElapsedTimer clock;
  for (auto _ : state) {
    const std::vector<SymbolModel>& batch = batches[next++ % batches.size()];
    const long long before = bench::allocationCount();
    clock.start();
    services.stream->marketData().assign(batch);
    const qint64 batchNs = clock.nsecsElapsed();
    widget.render(&image);
    const qint64 frameNs = clock.nsecsElapsed();
    s.allocations += bench::allocationCount() - before;
    ++s.steps;
    s.batchUs.push_back(double(batchNs) / 1000.0);
    s.frameUs.push_back(double(frameNs) / 1000.0);
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["shown_rows"] = widget.model().rowCount();
  state.counters["allocs_per_step"] = double(s.allocations) / double(std::max(1LL, s.steps));
  bench::reportMedianAndP99(state, s.batchUs, "batch_");
  bench::reportMedianAndP99(state, s.frameUs, "frame_");
}

void BM_MarketPriceTickerBatch(benchmark::State& state) {
  ListServices services;
  static const auto batches = batchesOf(3000);
  auto widget = shownList(services, batches[0]);
  MarketPriceListModel& model = widget->model();
  if (state.range(1) == 1) model.setKeyword(QStringLiteral("C1"));
  if (state.range(2) == 1) model.toggleSort(MarketPriceSortField::pair);
  runBatches(state, services, *widget, batches);
  const double median = state.counters["frame_median_us"];
  std::printf("market list, 3000 rows, filter %d, sort %d: step median %.0f us (aim under 2000 us): %s\n",
              int(state.range(1)), int(state.range(2)), median, median < 2000 ? "met" : "missed");
}
BENCHMARK(BM_MarketPriceTickerBatch)
    ->ArgNames({"rows", "filter", "sort"})
    ->ArgsProduct({{3000}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// The 500-row refresh: the list's median, remembered for the table's line.
double gListRefreshMedianUs = 0;

void BM_MarketPriceRefresh(benchmark::State& state) {
  ListServices services;
  static const auto batches = batchesOf(int(500 / 0.5));  // half of them on the USDT tab
  auto widget = shownList(services, batches[0]);
  runBatches(state, services, *widget, batches);
  gListRefreshMedianUs = state.counters["frame_median_us"];
}
BENCHMARK(BM_MarketPriceRefresh)->ArgNames({"rows"})->Arg(500)->Unit(benchmark::kMicrosecond);

// The same shown rows as the table's rows: pair, price and change texts.
ValueList tableRows(const std::vector<SymbolModel>& batch) {
  ValueList rows;
  for (const SymbolModel& m : batch) {
    if (m.suffix != QStringLiteral("USDT")) continue;
    rows.push_back(Value::object({{"pair", MarketPriceRowFormat::buildPairText(m)},
                                  {"price", MarketPriceRowFormat::formatLatestPrice(*m.latestPrice)},
                                  {"change", MarketPriceRowFormat::formatChangeText(*m.priceChangePercent)}}));
  }
  return rows;
}

void BM_AppTableRefresh(benchmark::State& state) {
  bench::ensureApplication();
  static const auto batches = batchesOf(1000);
  std::vector<ValueList> rows;
  for (const auto& batch : batches) rows.push_back(tableRows(batch));
  AppTableOptions options{.columns = {{.title = "pair", .key = "pair", .width = 150},
                                      {.title = "price", .key = "price", .width = 100,
                                       .alignment = Qt::AlignRight | Qt::AlignVCenter},
                                      {.title = "change", .key = "change", .width = 100,
                                       .alignment = Qt::AlignRight | Qt::AlignVCenter}},
                          .rows = rows[0],
                          .headerHeight = 28,
                          .rowHeight = MarketPriceWidget::kRowHeight};
  AppTable table(options);
  table.resize(kWidth, kHeight);
  table.show();
  QCoreApplication::processEvents();
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  size_t next = 1;
  for (int i = 0; i < 10; ++i) {
    options.rows = rows[next++ % rows.size()];
    table.setOptions(options);
    table.render(&image);
  }
  std::vector<double> us;
  QElapsedTimer clock;
  for (auto _ : state) {
    AppTableOptions refreshed = options;
    refreshed.rows = rows[next++ % rows.size()];
    clock.start();
    table.setOptions(std::move(refreshed));
    table.render(&image);
    us.push_back(double(clock.nsecsElapsed()) / 1000.0);
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["rows"] = double(rows[0].size());
  bench::reportMedianAndP99(state, us, "frame_");
  const double tableUs = state.counters["frame_median_us"];
  if (gListRefreshMedianUs > 0 && tableUs > 0) {
    const double ratio = gListRefreshMedianUs / tableUs;
    std::printf("market list refresh, 500 rows: %.0f us, the kit table %.0f us: %.2fx (aim at most 1.5x): %s\n",
                gListRefreshMedianUs, tableUs, ratio, ratio <= 1.5 ? "met" : "missed");
  }
}
BENCHMARK(BM_AppTableRefresh)->ArgNames({"rows"})->Arg(500)->Unit(benchmark::kMicrosecond);

}  // namespace
