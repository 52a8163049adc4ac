#pragma once

// A panel list refreshed again and again: each turn new rows go in
// (untimed: prepare), then the rebuild and the events it posted (layouts,
// the released cells' deletion, and the window's own paint of what the
// rebuild changed), as the terminal's window does after a push.
//
// The frame is the window's paint: the top-level's backing store, painted
// by Qt's repaint manager from the update request the rebuild posted, once
// per refresh. On the offscreen platform (the default here) the backing
// store is an RGB32 image; on xcb (Xvfb, X11) it is ARGB32-premultiplied
// (Qt paints an opaque window there through an image with alpha), which
// `QT_QPA_PLATFORM=xcb xvfb-run ...` measures; text blends at the same cost
// into either. The earlier form of these benchmarks also rendered the
// widget into an ARGB32-premultiplied image after that paint, a second
// paint of every row that the terminal never does: PanelFrame::
// windowAndImage keeps it for comparing with their figures, on both sides
// of each ratio alike.
#include "app_table_rows.h"
#include "bench_application.h"
#include "kit/widgets/tables/app_table.h"
#include "pages/main/home/data_list/view/home_data_list_page.h"
#include "shared_keys.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QSize>
#include <QWidget>

#include <benchmark/benchmark.h>

namespace kw::bench {

enum class PanelFrame {
  window,          // the window's own paint, as the terminal's
  windowAndImage,  // that, then the widget rendered into an image (the earlier form)
};

// Counts the paints the window gives the widget.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

template <class Prepare, class Refresh>
void runPanelRefreshes(benchmark::State& state, QWidget& widget, QSize frame, Prepare prepare, Refresh refresh,
                       PanelFrame form = PanelFrame::window) {
  QImage image(frame, QImage::Format_ARGB32_Premultiplied);
  PaintCounter counter;
  widget.installEventFilter(&counter);
  int turn = 0;
  const auto once = [&] {
    refresh();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (form == PanelFrame::windowAndImage) widget.render(&image);
  };
  for (int i = 0; i < 20; ++i) {  // fonts and glyphs warm
    prepare(turn++ % 2);
    once();
  }
  counter.paints = 0;
  for (auto _ : state) {
    state.PauseTiming();
    prepare(turn++ % 2);
    QCoreApplication::sendPostedEvents();
    state.ResumeTiming();
    once();
    benchmark::DoNotOptimize(image.constBits());
  }
  widget.removeEventFilter(&counter);
  // The widget's paints per refresh, the image's included: 1 for the
  // window's alone, 2 with the image.
  state.counters["paints"] = benchmark::Counter(counter.paints, benchmark::Counter::kAvgIterations);
}

// Beside a panel list: the plain table of bench/app_table_bench.cpp (eight
// plain columns over order-history-like rows) at the panel's row height,
// given the other set of rows on each refresh and painted in the same form.
inline void runPlainTableRefreshes(benchmark::State& state, int rows, QSize frame,
                                   PanelFrame form = PanelFrame::window) {
  ensureApplication();
  // Named as a panel list's rows are (bench/shared_keys.h).
  const ValueList sets[2] = {withSharedKeys(appTableRows(rows, 1)), withSharedKeys(appTableRows(rows, 2))};
  AppTable table({.columns = appTableColumns(double(frame.width() / 8)),
                  .rows = sets[0],
                  .headerHeight = HomeDataListPage::kGridHeaderHeight,
                  .rowHeight = HomeDataListPage::kGridRowHeight});
  table.resize(frame);
  table.show();
  QCoreApplication::processEvents();
  int shown = 0;
  runPanelRefreshes(
      state, table, frame, [&](int set) { shown = set; },
      [&] {
        AppTableOptions next = table.options();
        next.rows = sets[shown];
        table.setOptions(std::move(next));
      },
      form);
  state.counters["rows"] = rows;
}

}  // namespace kw::bench
