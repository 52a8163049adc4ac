// Build and first paint of the settings window's 600 x 500 frame on each of
// its tabs, over a registered settings service holding its defaults. One
// iteration builds the frame inside a shown window, shows and lays it out
// and paints it into an image; tearing it down is not timed. Run beside
// BM_DialogFormPlainQt (dialog_form_bench.cpp) to read the ratio; the aim is
// under 16 ms a tab.
#include "bench_application.h"
#include "common/i18n/translation.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "pages/window/settings/settings_standalone_page.h"
#include "services/settings/config_service.h"

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace kw;

void runSettingsBench(benchmark::State& state, int tab) {
  bench::ensureApplication();
  Translation::ensureRegistered();
  ManualScheduler time;
  setTime(&time, &time);
  ServiceRegistry::instance().reset();
  ServiceRegistry::instance().put(std::make_unique<ConfigService>());
  {
    QWidget window;
    window.resize(1200, 800);
    window.show();
    QImage frame(600, 500, QImage::Format_ARGB32_Premultiplied);
    int widgets = 0;
    for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      auto* settings = new SettingsFrame(
          QStringLiteral("Settings"), tab, [] {}, &window);
      settings->resize(600, 500);
      settings->show();
      settings->render(&frame, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
      const auto end = std::chrono::steady_clock::now();
      state.SetIterationTime(std::chrono::duration<double>(end - start).count());
      widgets = int(settings->findChildren<QWidget*>().size()) + 1;
      delete settings;
      QCoreApplication::sendPostedEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      time.advance(0);
    }
    state.counters["widgets"] = widgets;
  }
  ServiceRegistry::instance().reset();
  setTime(nullptr, nullptr);
}

void BM_SettingsWindowGeneralTab(benchmark::State& state) { runSettingsBench(state, 0); }
void BM_SettingsWindowChartTab(benchmark::State& state) { runSettingsBench(state, 1); }
BENCHMARK(BM_SettingsWindowGeneralTab)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SettingsWindowChartTab)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
