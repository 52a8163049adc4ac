// The market quotes tab's views under ticker batches, at 1920 x 1080:
// - BM_MarketQuotesListSecond/sort:<s>: one second of the list with 3,000
//   tickers that all changed (one batch a second): the batch through the
//   controller (filter and sort, once) and the model, then the view's frame
//   (the visible rows, about 28). s 0: the default order; 1: by change
//   descending, whose order moves with every batch. The step is the UI
//   thread's cost of that second; "core_share_pct" its share of one core.
//   Aim: under 5 % of a core.
// - BM_MarketQuotesBareTableSecond: a bare QTableView over the same 1,500
//   shown rows (the USDT tab) and the same seven cell texts, its model
//   announcing every row changed, then its frame. Aim: the list at most
//   1.5 times this.
// - BM_MarketQuotesGridScroll: the grid of 3,000 cards scrolled by one card
//   line per frame and painted. Aim: each frame under 16 ms.
// Each prints the median and p99 of its steps.
#include "bench_application.h"
#include "bench_counters.h"
#include "market_ticker_batches.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "pages/main/controllers/market_trade_controller.h"
#include "pages/main/market_trade/market_quotes_grid_view.h"
#include "pages/main/market_trade/market_quotes_table_model.h"
#include "pages/main/market_trade/market_quotes_view.h"
#include "pages/main/market_trade/market_quotes_views.h"
#include "services/market_data/stream_service.h"
#include "services/settings/config_service.h"

#include <QAbstractTableModel>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace kw;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kBatches = 32;

const std::vector<std::vector<SymbolModel>>& batches() {
  static const auto all = bench::marketTickerBatches(3000, kBatches);
  return all;
}

// The settings, the stream service and the controller on the USDT tab; no
// database and no network.
struct QuotesRig {
  QuotesRig() {
    bench::ensureApplication();
    auto& r = ServiceRegistry::instance();
    r.reset();
    config = &r.put(std::make_unique<ConfigService>());
    config->marketMode().set(QStringLiteral("Spot"));
    config->symbolNavList().assign({QStringLiteral("USDT"), QStringLiteral("BTC"), QStringLiteral("ETH")});
    stream = &r.put(std::make_unique<StreamService>());
    controller = std::make_unique<MarketTradeController>();
    controller->onInit();
    stream->marketData().assign(batches()[0]);
    controller->setActiveNavIndex(1);
  }
  ~QuotesRig() {
    view.reset();
    controller->onClose();
    controller.reset();
    ServiceRegistry::instance().reset();
  }
  QuotesRig(const QuotesRig&) = delete;
  QuotesRig& operator=(const QuotesRig&) = delete;

  void show(bool grid) {
    view = grid ? makeMarketQuotesGridView(*controller, nullptr) : makeMarketQuotesListView(*controller, nullptr);
    view->resize(kWidth, kHeight);
    view->show();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }

  ScopedManualTime time;
  ConfigService* config = nullptr;
  StreamService* stream = nullptr;
  std::unique_ptr<MarketTradeController> controller;
  std::unique_ptr<QWidget> view;
};

// One batch per iteration, then the frame rendered; the median of the steps.
template <class Apply>
double runSeconds(benchmark::State& state, QWidget& widget, Apply apply) {
  QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
  size_t next = 1;
  for (int i = 0; i < 8; ++i) {
    apply(batches()[next++ % batches().size()]);
    widget.render(&image);
  }
  std::vector<double> us;
  QElapsedTimer clock;
  for (auto _ : state) {
    const std::vector<SymbolModel>& batch = batches()[next++ % batches().size()];
    clock.start();
    apply(batch);
    widget.render(&image);
    us.push_back(double(clock.nsecsElapsed()) / 1000.0);
    benchmark::DoNotOptimize(image.constBits());
  }
  bench::reportMedianAndP99(state, us, "second_");
  const double median = state.counters["second_median_us"];
  state.counters["core_share_pct"] = median / 1e4;
  return median;
}

double gListSecondUs = 0;

void BM_MarketQuotesListSecond(benchmark::State& state) {
  QuotesRig rig;
  if (state.range(0) == 1) {
    rig.controller->toggleSortFromContextMenu(MarketTradeSortField::change);
    rig.controller->toggleSortFromContextMenu(MarketTradeSortField::change);
  }
  rig.show(false);
  const double median =
      runSeconds(state, *rig.view, [&](const std::vector<SymbolModel>& batch) { rig.stream->marketData().assign(batch); });
  state.counters["shown_rows"] = double(rig.controller->rows().size());
  if (state.range(0) == 0) gListSecondUs = median;
  std::printf("market quotes list, 3000 tickers, sort %d: %.0f us a second, %.3f %% of a core (aim under 5 %%): %s\n",
              int(state.range(0)), median, median / 1e4, median < 50'000 ? "met" : "missed");
}
BENCHMARK(BM_MarketQuotesListSecond)->ArgNames({"sort"})->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The same cell texts as the list's, made when a cell is painted.
class BareModel : public QAbstractTableModel {
 public:
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 7; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole) return {};
    return MarketQuotesTableModel::cellText(rows_[size_t(index.row())], index.column());
  }
  void setRows(const std::vector<SymbolModel>& batch) {
    const bool first = rows_.empty();
    if (first) beginResetModel();
    rows_.clear();
    for (const SymbolModel& m : batch) {
      if (m.suffix == QStringLiteral("USDT")) rows_.push_back(m);
    }
    if (first) {
      endResetModel();
    } else {
      Q_EMIT dataChanged(index(0, 0), index(int(rows_.size()) - 1, 6));
    }
  }

 private:
  std::vector<SymbolModel> rows_;
};

void BM_MarketQuotesBareTableSecond(benchmark::State& state) {
  bench::ensureApplication();
  BareModel model;
  model.setRows(batches()[0]);
  QTableView table;
  table.setModel(&model);
  table.verticalHeader()->hide();
  table.verticalHeader()->setDefaultSectionSize(36);
  table.resize(kWidth, kHeight);
  for (int i = 0; i < 7; ++i) table.setColumnWidth(i, kWidth / 7);
  table.show();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  const double median = runSeconds(state, table, [&](const std::vector<SymbolModel>& batch) { model.setRows(batch); });
  if (gListSecondUs > 0 && median > 0) {
    const double ratio = gListSecondUs / median;
    std::printf("market quotes list %.0f us, a bare table %.0f us: %.2fx (aim at most 1.5x): %s\n", gListSecondUs,
                median, ratio, ratio <= 1.5 ? "met" : "missed");
  }
}
BENCHMARK(BM_MarketQuotesBareTableSecond)->Unit(benchmark::kMicrosecond);

void BM_MarketQuotesGridScroll(benchmark::State& state) {
  QuotesRig rig;
  rig.controller->setSearchText(QStringLiteral("C"));  // every tab: all 3,000 cards
  rig.show(true);
  auto* grid = rig.view->findChild<MarketQuotesGridBody*>();
  QScrollBar* bar = grid->verticalScrollBar();
  QWidget* surface = grid->viewport();
  QImage image(surface->size(), QImage::Format_ARGB32_Premultiplied);
  std::vector<double> us;
  QElapsedTimer clock;
  int step = 0;
  for (auto _ : state) {
    clock.start();
    bar->setValue((step++ * 121) % std::max(1, bar->maximum()));
    surface->render(&image);
    us.push_back(double(clock.nsecsElapsed()) / 1000.0);
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["cards"] = double(rig.controller->rows().size());
  bench::reportMedianAndP99(state, us, "frame_");
  const double p99 = state.counters["frame_p99_us"];
  std::printf("market quotes grid, %d cards: frame p99 %.0f us (aim under 16000 us): %s\n",
              int(rig.controller->rows().size()), p99, p99 < 16'000 ? "met" : "missed");
}
BENCHMARK(BM_MarketQuotesGridScroll)->Unit(benchmark::kMicrosecond);

}  // namespace
