// Open to first paint of the positions panel's two dialogs: the position's
// take-profit / stop-loss dialog and the partial-close dialog, each in the
// kit's dialog frame. One iteration builds the dialog inside a shown window,
// shows and lays it out and paints it into an image; tearing it down is not
// timed. Run beside BM_DialogFormPlainQt (bench/dialog_form_bench.cpp), the
// plain Qt form, to read the ratio:
//   kw_bench --benchmark_filter='BM_DialogFormPlainQt|BM_FuturesPosition'
#include "bench_application.h"
#include "common/i18n/translation.h"
#include "foundation/scheduler.h"
#include "kit/widgets/dialogs/app_dialog.h"
#include "pages/main/home/data_list/view/futures_position_dialogs.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

#include <chrono>
#include <functional>

namespace {

using namespace kw;

constexpr int kDialogWidth = 350;

QWidget* tpSlDialog() {
  return new AppDialog(new FuturesPositionTpSlDialog(QStringLiteral("125.5"), QStringLiteral("90"), {}),
                       {.width = FuturesPositionTpSlDialog::kWidth, .title = QStringLiteral("take_profit_stop_loss")});
}

QWidget* partialCloseDialog() {
  return new AppDialog(new FuturesPartialCloseDialog(0.3),
                       {.width = FuturesPartialCloseDialog::kWidth, .title = QStringLiteral("partial_close")});
}

void runDialogBench(benchmark::State& state, const std::function<QWidget*()>& build) {
  bench::ensureApplication();
  Translation::ensureRegistered();
  ManualScheduler time;
  setTime(&time, &time);
  {
    QWidget window;
    window.resize(1200, 800);
    window.show();
    QImage frame(kDialogWidth, 800, QImage::Format_ARGB32_Premultiplied);
    int height = 0;
    for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      QWidget* dialog = build();
      dialog->setParent(&window);
      dialog->resize(kDialogWidth, dialog->sizeHint().height());
      dialog->show();
      dialog->render(&frame, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
      const auto end = std::chrono::steady_clock::now();
      state.SetIterationTime(std::chrono::duration<double>(end - start).count());
      height = dialog->height();
      delete dialog;
      QCoreApplication::sendPostedEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      time.advance(0);
    }
    state.counters["dialog_height"] = height;
  }
  setTime(nullptr, nullptr);
}

void BM_FuturesPositionTpSlDialog(benchmark::State& state) { runDialogBench(state, tpSlDialog); }
void BM_FuturesPositionPartialCloseDialog(benchmark::State& state) { runDialogBench(state, partialCloseDialog); }
BENCHMARK(BM_FuturesPositionTpSlDialog)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FuturesPositionPartialCloseDialog)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
