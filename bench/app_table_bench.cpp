// The kit's table scrolled a row per frame at 1200 x 700, beside a
// QTableView over the same rows: eight columns of texts and numbers, 1,000
// or 10,000 rows, about 20 or 40 of them in view (rows 34 or 17 px high).
// Each frame moves the body one row (down to the end, then back up) and
// renders the whole widget, header included, into a raster image.
//
// "allocs_per_frame" (this program's counting operator new) must not grow
// with the rows held or the rows in view: the table lays out only the row
// that entered the view.
#include "bench_allocations.h"
#include "app_table_rows.h"
#include "bench_application.h"
#include "foundation/value.h"
#include "kit/widgets/tables/app_table.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <map>
#include <vector>

namespace {

using namespace kw;

constexpr int kWidth = 1200;
constexpr int kHeight = 700;
constexpr int kHeaderHeight = 28;
constexpr int kColumnWidth = kWidth / 8;

const QStringList& keys() { return bench::appTableKeys(); }

// Order-history-like rows of a seeded walk, made once per count.
const ValueList& rowsOf(int count) {
  static std::map<int, ValueList> made;
  ValueList& rows = made[count];
  if (rows.empty()) rows = bench::appTableRows(count, quint64(count));
  return rows;
}

// The same rows for the item view, read on demand as the view asks.
class RowModel : public QAbstractTableModel {
 public:
  explicit RowModel(const ValueList& rows) : rows_(rows) {}
  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(rows_.size()); }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(keys().size()); }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole) return {};
    const Value v = rows_[size_t(index.row())].value(keys()[index.column()]);
    return v.isNull() ? QVariant() : QVariant(textForm(v));
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    return keys()[section];
  }

 private:
  const ValueList& rows_;
};

// One row further each frame, turning at either end.
struct PingPong {
  int range;
  int offset = 0;
  int step;
  int next() {
    if (offset + step > range || offset + step < 0) step = -step;
    offset += step;
    return offset;
  }
};

// Rows held and rows in view, the same for both views.
void sizes(benchmark::internal::Benchmark* b) {
  for (const int inView : {20, 40}) {
    for (const int rows : {1000, 10000}) b->Args({rows, inView});
  }
  b->ArgNames({"rows", "in_view"})->Unit(benchmark::kMicrosecond);
}

int rowHeightFor(int rowsInView) { return rowsInView >= 40 ? 17 : 34; }

template <class Scroll>
void runFrames(benchmark::State& state, QWidget& widget, int range, int rowHeight, Scroll scroll) {
  widget.resize(kWidth, kHeight);
  widget.show();
  QCoreApplication::processEvents();
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  // Fonts, glyphs and the first rows warm, as after the first frames.
  PingPong motion{range, 0, rowHeight};
  for (int i = 0; i < 50; ++i) {
    scroll(motion.next());
    widget.render(&image);
  }
  long long counted = 0;
  long long frames = 0;
  for (auto _ : state) {
    const long long before = bench::allocationCount();
    scroll(motion.next());
    widget.render(&image);
    counted += bench::allocationCount() - before;
    ++frames;
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["allocs_per_frame"] = double(counted) / double(frames);
  state.counters["rows_in_view"] = double(kHeight - kHeaderHeight - 1) / rowHeight;
}

void BM_AppTableScroll(benchmark::State& state) {
  bench::ensureApplication();
  const int rowHeight = rowHeightFor(int(state.range(1)));
  const std::vector<AppTableColumn> columns = bench::appTableColumns(kColumnWidth);
  AppTable table({.columns = columns,
                  .rows = rowsOf(int(state.range(0))),
                  .headerHeight = kHeaderHeight,
                  .rowHeight = double(rowHeight)});
  table.resize(kWidth, kHeight);
  runFrames(state, table, table.verticalScrollBar()->maximum(), rowHeight,
            [&](int offset) { table.setVerticalOffset(offset); });
}
BENCHMARK(BM_AppTableScroll)->Apply(sizes);

void BM_QTableViewScroll(benchmark::State& state) {
  bench::ensureApplication();
  const int rowHeight = rowHeightFor(int(state.range(1)));
  RowModel model(rowsOf(int(state.range(0))));
  QTableView view;
  view.setModel(&model);
  view.verticalHeader()->hide();
  view.verticalHeader()->setDefaultSectionSize(rowHeight);
  view.horizontalHeader()->setDefaultSectionSize(kColumnWidth);
  view.horizontalHeader()->setFixedHeight(kHeaderHeight);
  view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  view.setWordWrap(false);
  view.resize(kWidth, kHeight);
  view.show();
  QCoreApplication::processEvents();
  runFrames(state, view, view.verticalScrollBar()->maximum(), rowHeight,
            [&](int offset) { view.verticalScrollBar()->setValue(offset); });
}
BENCHMARK(BM_QTableViewScroll)->Apply(sizes);

}  // namespace
