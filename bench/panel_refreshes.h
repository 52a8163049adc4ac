#pragma once

// A panel list refreshed again and again: each turn new rows go in
// (untimed: prepare), then the rebuild, the events it posted (layouts, the
// released cells' deletion) and a frame rendered into a raster image.
#include "app_table_rows.h"
#include "bench_application.h"
#include "kit/widgets/tables/app_table.h"
#include "pages/main/home/data_list/view/home_data_list_page.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QSize>
#include <QWidget>

#include <benchmark/benchmark.h>

namespace kw::bench {

template <class Prepare, class Refresh>
void runPanelRefreshes(benchmark::State& state, QWidget& widget, QSize frame, Prepare prepare, Refresh refresh) {
  QImage image(frame, QImage::Format_ARGB32_Premultiplied);
  int turn = 0;
  const auto once = [&] {
    refresh();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    widget.render(&image);
  };
  for (int i = 0; i < 20; ++i) {  // fonts and glyphs warm
    prepare(turn++ % 2);
    once();
  }
  for (auto _ : state) {
    state.PauseTiming();
    prepare(turn++ % 2);
    QCoreApplication::sendPostedEvents();
    state.ResumeTiming();
    once();
    benchmark::DoNotOptimize(image.constBits());
  }
}

// Beside a panel list: the plain table of bench/app_table_bench.cpp (eight
// plain columns over order-history-like rows) at the panel's row height,
// given the other set of rows on each refresh.
inline void runPlainTableRefreshes(benchmark::State& state, int rows, QSize frame) {
  ensureApplication();
  const ValueList sets[2] = {appTableRows(rows, 1), appTableRows(rows, 2)};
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
      });
  state.counters["rows"] = rows;
}

}  // namespace kw::bench
