// Open to first paint of the add-account dialog (in its dialog frame, as
// it opens) and of the key-verification dialog, beside the plain Qt form of
// dialog_form_bench.cpp: run both files with a filter such as
// "BM_DialogFormPlainQt|BM_AccountAddDialog|BM_AccountApiVerifyDialog".
// One iteration builds the dialog inside a shown window, shows and lays it
// out, and paints it into an image; tearing it down is not timed. No
// exchange service is registered: the verification's first run ends at
// once with its failure, and no IP-echo address is set.
#include "bench_application.h"
#include "common/i18n/translation.h"
#include "foundation/scheduler.h"
#include "foundation/value.h"
#include "kit/widgets/dialogs/app_dialog.h"
#include "pages/window/account/account_add_dialog.h"
#include "pages/window/account/account_api_verify_dialog.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <functional>

namespace {

using namespace kw;

void runDialogBench(benchmark::State& state, const std::function<QWidget*()>& build) {
  bench::ensureApplication();
  Translation::ensureRegistered();
  ::unsetenv("KWELT_IP_ECHO_URL");
  ManualScheduler time;
  setTime(&time, &time);
  {
    QWidget window;
    window.resize(1200, 800);
    window.show();
    QImage frame(600, 800, QImage::Format_ARGB32_Premultiplied);
    int height = 0;
    int widgets = 0;
    for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      QWidget* dialog = build();
      dialog->setParent(&window);
      dialog->resize(dialog->sizeHint());
      dialog->show();
      dialog->render(&frame, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
      const auto end = std::chrono::steady_clock::now();
      state.SetIterationTime(std::chrono::duration<double>(end - start).count());
      height = dialog->height();
      widgets = int(dialog->findChildren<QWidget*>().size()) + 1;
      delete dialog;
      QCoreApplication::sendPostedEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      time.advance(0);
    }
    state.counters["dialog_height"] = height;
    state.counters["widgets"] = widgets;
  }
  setTime(nullptr, nullptr);
}

void BM_AccountAddDialog(benchmark::State& state) {
  runDialogBench(state, [] {
    return new AppDialog(new AccountAddDialog(), {.width = AccountAddDialog::kMaxWidth,
                                                  .title = QStringLiteral("add_account")});
  });
}

void BM_AccountApiVerifyDialog(benchmark::State& state) {
  runDialogBench(state, [] {
    return new AccountApiVerifyDialog(SecretText(QStringLiteral("bench-key")), SecretText(),
                                      SecretText(QStringLiteral("bench-secret")), QStringLiteral("Binance"));
  });
}

BENCHMARK(BM_AccountAddDialog)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AccountApiVerifyDialog)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
