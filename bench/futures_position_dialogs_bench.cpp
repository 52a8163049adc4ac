// Open to first paint of the positions panel's two dialogs: the position's
// take-profit / stop-loss dialog and the partial-close dialog, each in the
// kit's dialog frame. One iteration builds the dialog inside a shown window,
// shows and lays it out and paints it into an image; tearing it down is not
// timed. Run beside BM_DialogFormPlainQt (bench/dialog_form_bench.cpp), the
// plain Qt form, to read the ratio:
//   kw_bench --benchmark_filter='BM_DialogFormPlainQt|BM_FuturesPosition'
#include "dialog_paint_bench.h"
#include "kit/widgets/dialogs/app_dialog.h"
#include "pages/main/home/data_list/view/futures_position_dialogs.h"

#include <benchmark/benchmark.h>

#include <QWidget>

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
  state.counters["dialog_height"] = bench::runDialogPaintBench(state, kDialogWidth, build).height;
}

void BM_FuturesPositionTpSlDialog(benchmark::State& state) { runDialogBench(state, tpSlDialog); }
void BM_FuturesPositionPartialCloseDialog(benchmark::State& state) { runDialogBench(state, partialCloseDialog); }
BENCHMARK(BM_FuturesPositionTpSlDialog)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FuturesPositionPartialCloseDialog)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
