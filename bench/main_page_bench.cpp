// The main window's speed as a user meets it, in one run:
// - BM_MainRootFirstFrame: building the root the terminal puts into its
//   main view (the resize frame around MyApp, which routes to the main
//   page on the home tab) and painting its first frame, beside
//   BM_BareWidgetFirstFrame: a bare QWidget of the same size put into the
//   same view and painted alike. Aim: the terminal's whole start-up (see
//   scripts/startup-bench.sh) under 500 ms.
// - BM_MainTabSwitch/<tab>: from another tab, selecting the tab and its
//   first painted frame. Aim: under 50 ms each.
// A frame is the window system's own paint pass on the offscreen platform:
// the clock stops once the pass that painted the watched widget has ended. Services
// the start-up registers (settings, accounts, latency) are absent here, so
// the page shows their empty states.
#include "main_view_harness.h"
#include "pages/main/main_page.h"
#include "pages/main/my_app.h"
#include "windowing/widgets/linux_window_resize_frame.h"

#include <benchmark/benchmark.h>

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

namespace {

using namespace kw;

using bench::MainViewHarness;
using bench::PaintWatch;
using bench::runUntilPainted;
using bench::settle;
const char* const kTabNames[MainPage::kTabCount] = {"home", "market_trade", "blueprint", "market", "analysis"};

// One root per iteration: build returns the content and the widget whose
// painting ends the frame.
void runFirstFrame(benchmark::State& state, const std::function<std::pair<QWidget*, QWidget*>()>& build) {
  MainViewHarness harness;
  int widgets = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const auto [root, watched] = build();
    PaintWatch watch(watched);
    harness.view().setContent(root);
    if (!runUntilPainted(watch)) {
      state.SkipWithError("the root was never painted");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(*watch.frameEnd - start).count());
    widgets = int(root->findChildren<QWidget*>().size()) + 1;
    harness.clear();
  }
  state.counters["widgets"] = widgets;
}

void BM_MainRootFirstFrame(benchmark::State& state) {
  runFirstFrame(state, [] {
    auto* root = new LinuxWindowResizeFrame(new MyApp);
    auto* page = root->findChild<MainPage*>();
    return std::pair<QWidget*, QWidget*>(root, page ? page->tabPage(0) : root);
  });
}

void BM_BareWidgetFirstFrame(benchmark::State& state) {
  runFirstFrame(state, [] {
    auto* root = new QWidget;
    root->setAutoFillBackground(true);
    return std::pair<QWidget*, QWidget*>(root, root);
  });
}

void BM_MainTabSwitch(benchmark::State& state) {
  const int tab = int(state.range(0));
  state.SetLabel(kTabNames[tab]);
  MainViewHarness harness;
  auto* root = new LinuxWindowResizeFrame(new MyApp);
  harness.view().setContent(root);
  MainPage* page = root->findChild<MainPage*>();
  if (!page) {
    state.SkipWithError("the root holds no main page");
    return;
  }
  const int other = (tab + 1) % MainPage::kTabCount;
  for (auto _ : state) {
    const std::optional<double> seconds = bench::switchTabSeconds(*page, tab, other);
    if (!seconds) {
      state.SkipWithError("the tab was never painted");
      break;
    }
    state.SetIterationTime(*seconds);
  }
}

BENCHMARK(BM_MainRootFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareWidgetFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MainTabSwitch)->DenseRange(0, MainPage::kTabCount - 1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
