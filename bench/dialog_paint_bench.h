#pragma once

// Open to first paint of a dialog: one iteration builds it inside a shown
// window, shows and lays it out at `width` and paints it into an image;
// tearing it down afterwards (and what it left queued) is not timed.
#include "bench_application.h"
#include "common/i18n/translation.h"
#include "foundation/scheduler.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

#include <chrono>
#include <functional>

namespace kw::bench {

// What the last iteration built.
struct DialogPaintShape {
  int height = 0;
  int widgets = 0;
};

inline DialogPaintShape runDialogPaintBench(benchmark::State& state, int width,
                                            const std::function<QWidget*()>& build) {
  ensureApplication();
  Translation::ensureRegistered();
  ManualScheduler time;
  setTime(&time, &time);
  DialogPaintShape shape;
  {
    QWidget window;
    window.resize(1200, 800);
    window.show();
    QImage frame(width, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      QWidget* dialog = build();
      dialog->setParent(&window);
      dialog->resize(width, dialog->sizeHint().height());
      dialog->show();
      dialog->render(&frame, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
      const auto end = std::chrono::steady_clock::now();
      state.SetIterationTime(std::chrono::duration<double>(end - start).count());
      shape.height = dialog->height();
      shape.widgets = int(dialog->findChildren<QWidget*>().size()) + 1;
      delete dialog;
      QCoreApplication::sendPostedEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      time.advance(0);
    }
  }
  setTime(nullptr, nullptr);
  return shape;
}

}  // namespace kw::bench
