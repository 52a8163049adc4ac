// The order window: open to first paint of its page with the body shown
// (futures and spot), run beside BM_DialogFormPlainQt of dialog_form_bench
// (filter "DialogForm|OrderWindowOpen"); and three open windows on a hub
// that carries 2,000 trades a second of their symbol: the UI thread's CPU
// for the trades, the forms' refreshes and their repaints, as a share of
// one core, and the repaints per window per 16-ms frame. Two windows are
// futures and one spot; KW_BENCH_NO_SPOT=1 makes all three futures, which
// shows what the spot form's trade-driven limit price costs.
#include "bench_application.h"
#include "process_measures.h"

#include "common/i18n/translation.h"
#include "common/models/agg_trade_payload.h"
#include "common/values/app_constants.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "pages/window/create_order/create_order_controller.h"
#include "pages/window/create_order/create_order_form.h"
#include "pages/window/create_order/create_order_page.h"
#include "pages/window/create_order/widgets/futures_price_tags.h"
#include "services/accounts/api_account_service.h"
#include "services/market_data/stream_service.h"
#include "services/market_data/web_socket_stream_service.h"
#include "services/order/order_service.h"
#include "services/settings/config_service.h"
#include "services/settings/order_config_service.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEvent>
#include <QImage>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace kw;

// Counts the paints a widget receives.
class PaintCounter : public QObject {
 public:
  // Running total since the last reset; the trade benchmark sets it back to zero at the start of
  // each iteration.
  int paints = 0;

 protected:
  // Returning false lets the event go on to the widget, so counting doesn't change what is drawn.
  // Only events sent to the watched widget itself arrive here: a child's repaint goes to the child
  // and isn't counted.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// Sets up the shared registry for one benchmark and empties it again at the end. Pages and
// controllers must be gone before this object is, and hub, which the registry owns, must not be
// used after that.
struct Services {
  Services() {
    auto& r = ServiceRegistry::instance();
    r.reset();
    AppConstants::apiAccount().assign({});
    r.put(std::make_unique<ConfigService>());
    r.put(std::make_unique<OrderConfigService>());
    r.put(std::make_unique<ApiAccountService>());
    r.put(std::make_unique<StreamService>());
    // put() hands back a reference to the stored service, so the benchmark can feed trades
    // straight into its streams.
    hub = &r.put(std::make_unique<WebSocketStreamService>());
    r.put(std::make_unique<OrderService>());
  }
  ~Services() { ServiceRegistry::instance().reset(); }
  WebSocketStreamService* hub = nullptr;
};

// Spot is told apart by an absent mode and the type "Spot"; futures carry the mode "USDT". The
// order data is set before onInit(), and the limit type is chosen once the controller is
// initialised.
std::unique_ptr<CreateOrderController> makeController(bool spot) {
  auto c = std::make_unique<CreateOrderController>();
  c->setOrderData(67234.5, spot ? std::nullopt : std::optional(QStringLiteral("USDT")), QStringLiteral("BTC"),
                  QStringLiteral("USDT"), QStringLiteral("BTCUSDT"), spot ? QStringLiteral("Spot") : QStringLiteral("Futures"));
  c->onInit();
  c->setOrderType(QStringLiteral("LIMIT"));
  return c;
}

// Finishes leftover work between steps. With no event loop running, a plain sendPostedEvents()
// leaves deleteLater() objects waiting, so that event type is asked for by name. Advancing by zero
// then calls the scheduler without moving simulated time.
void drain(ManualScheduler& time) {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  time.advance(0);
}

// Times page construction, the height calculation, resizing, showing and one full render. Making
// the controller comes before the clock starts, and teardown comes after it stops, so neither is
// part of the result.
void runOpenBench(benchmark::State& state, bool spot) {
  bench::ensureApplication();
  Translation::ensureRegistered();
  ManualScheduler time;
  // The scheduler is a local object installed globally. The inner block makes the services, window
  // and controllers die while it is still installed, and the reset to null at the end must come
  // before it goes out of scope.
  setTime(&time, &time);
  {
    Services services;
    QWidget window;
    window.resize(1200, 800);
    window.show();
    QImage frame(static_cast<int>(CreateOrderPage::kWidth), 800, QImage::Format_ARGB32_Premultiplied);
    double height = 0;
    for (auto _ : state) {
      std::unique_ptr<CreateOrderController> controller = makeController(spot);
      const auto start = std::chrono::steady_clock::now();
      // Outside a managed window the body shows at once.
      auto* page = new CreateOrderPage(*controller, QStringLiteral("bench"), QString(), {}, QStringLiteral("Order"), &window);
      height = page->resolveDesiredHeight();
      page->resize(static_cast<int>(CreateOrderPage::kWidth), static_cast<int>(height));
      // The qualified name picks QWidget's own show(), whatever the page class declares under that
      // name.
      page->QWidget::show();
      // render() paints at once into the image, so the paint cost falls between the two clock
      // readings without waiting for the event loop or the screen.
      page->render(&frame, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
      const auto end = std::chrono::steady_clock::now();
      state.SetIterationTime(std::chrono::duration<double>(end - start).count());
      // The page was built on a reference to the controller, so it goes first. The drain then
      // clears what both left behind before the next iteration starts.
      delete page;
      controller->onClose();
      drain(time);
    }
    state.counters["form_height"] = height;
  }
  setTime(nullptr, nullptr);
}

void BM_OrderWindowOpenFutures(benchmark::State& state) { runOpenBench(state, false); }
void BM_OrderWindowOpenSpot(benchmark::State& state) { runOpenBench(state, true); }
BENCHMARK(BM_OrderWindowOpenFutures)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OrderWindowOpenSpot)->UseManualTime()->Unit(benchmark::kMicrosecond);

// One iteration: one simulated second of 2,000 trades through three shown
// windows, the loop run after every millisecond.
void BM_OrderWindowsUnderTrades(benchmark::State& state) {
  bench::ensureApplication();
  Translation::ensureRegistered();
  ManualScheduler time;
  setTime(&time, &time);
  {
    Services services;
    std::vector<std::unique_ptr<CreateOrderController>> controllers;
    std::vector<std::unique_ptr<QWidget>> windows;
    std::vector<std::unique_ptr<PaintCounter>> counters;
    for (int i = 0; i < 3; ++i) {
      // Only the presence of the variable is checked, so even KW_BENCH_NO_SPOT=0 turns the third
      // window into a futures one.
      controllers.push_back(makeController(i == 2 && !qEnvironmentVariableIsSet("KW_BENCH_NO_SPOT")));
      auto window = std::make_unique<QWidget>();
      auto* page = new CreateOrderPage(*controllers.back(), QStringLiteral("bench%1").arg(i), QString(), {},
                                       QStringLiteral("Order"), window.get());
      window->resize(static_cast<int>(CreateOrderPage::kWidth), static_cast<int>(page->resolveDesiredHeight()));
      page->resize(window->size());
      window->show();
      auto counter = std::make_unique<PaintCounter>();
      // A form without futures tags is watched as a whole; otherwise the buy tag stands for its
      // window.
      QWidget* watched = page->form()->futuresTags() ? static_cast<QWidget*>(page->form()->futuresTags()->buyTag())
                                                     : static_cast<QWidget*>(page->form());
      watched->installEventFilter(counter.get());
      counters.push_back(std::move(counter));
      windows.push_back(std::move(window));
    }
    // Lets the first paints and start-up work finish here, outside the measured CPU time.
    drain(time);
    QCoreApplication::processEvents();
    double price = 67000;
    qint64 cpuNs = 0;
    qint64 seconds = 0;
    int paints = 0;
    int worstFuturesPerFrame = 0;
    int worstSpotPerFrame = 0;
    for (auto _ : state) {
      for (auto& c : counters) c->paints = 0;
      // Milliseconds 0 to 999 divided by 16 give slots 0 to 62, so 64 slots are enough.
      std::vector<std::vector<int>> perFrame(counters.size(), std::vector<int>(64, 0));
      const qint64 cpuStart = bench::threadCpuNs();
      for (int ms = 0; ms < 1000; ++ms) {
        for (int k = 0; k < 2; ++k) {
          // The two steps add 0.25 each millisecond, so every trade has a new price and one
          // iteration lifts it by 250, from 67,000 to 67,250 in the first. The price carries on
          // into the next iteration.
          price += (k == 0 ? 0.5 : -0.25);
          services.hub->aggTradeStream().add(AggTradePayload{.symbol = QStringLiteral("BTCUSDT"),
                                                             .mode = ms % 2 ? std::optional(QStringLiteral("USDT")) : std::nullopt,
                                                             .price = price,
                                                             .qty = 0.01,
                                                             .time = time.nowMs(),
                                                             .aggressorSold = k == 1});
        }
        time.advance(1);
        // Taken after the clock has moved, so a frame's figure holds only the paints delivered by
        // processEvents() below.
        std::vector<int> before;
        for (auto& c : counters) before.push_back(c->paints);
        QCoreApplication::processEvents();
        for (size_t w = 0; w < counters.size(); ++w) perFrame[w][ms / 16] += counters[w]->paints - before[w];
      }
      cpuNs += bench::threadCpuNs() - cpuStart;
      ++seconds;
      for (auto& c : counters) paints += c->paints;
      for (size_t w = 0; w < perFrame.size(); ++w) {
        // Chosen by position: with KW_BENCH_NO_SPOT set, the third window's buy tag is still
        // reported under the spot counter.
        int& worst = w == 2 ? worstSpotPerFrame : worstFuturesPerFrame;
        for (int n : perFrame[w]) worst = std::max(worst, n);
      }
    }
    // Divides by simulated seconds, not elapsed time: 120 ms of CPU over three iterations gives
    // 0.12 / 3 = 0.04, or 4% of a core.
    state.counters["ui_cpu_share_of_core"] = static_cast<double>(cpuNs) / 1e9 / static_cast<double>(seconds);
    state.counters["tag_paints_per_window_second"] =
        static_cast<double>(paints) / static_cast<double>(counters.size()) / static_cast<double>(seconds);
    // The futures windows' buy tags; the spot window's form, which its
    // limit price field repaints whenever the controller refills it from a
    // trade of the form's side.
    state.counters["futures_worst_paints_per_frame"] = worstFuturesPerFrame;
    state.counters["spot_worst_paints_per_frame"] = worstSpotPerFrame;
    // Controllers are closed first but stay alive in their vector while the windows, and the pages
    // they own, are destroyed. The drain runs while the services still exist.
    for (auto& c : controllers) c->onClose();
    windows.clear();
    drain(time);
  }
  setTime(nullptr, nullptr);
}
// Fixed at three iterations, that is, three simulated seconds and 6,000 trades.
BENCHMARK(BM_OrderWindowsUnderTrades)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
