#pragma once

// A panel list refreshed again and again: each turn new rows go in
// (untimed: prepare), then the rebuild, the events it posted (layouts, the
// released cells' deletion) and a frame rendered into a raster image.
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

}  // namespace kw::bench
