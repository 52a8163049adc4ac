// A press on the order window's long tag (CreateOrderController::
// submitFuturesOrder) to the moment its signed Binance futures frame has
// fully arrived at a loopback WebSocket peer on its own thread, beside the
// same order handed straight to OrderService::submitOrderByAccountKey in
// the same run: median and p99 of each, and what the window adds. The aim:
// under 1 ms added.
#include "bench_application.h"
#include "order_socket_peer.h"
#include "common/values/app_constants.h"
#include "exchanges/binance/binance_service.h"
#include "foundation/diagnostics.h"
#include "foundation/service_registry.h"
#include "pages/window/create_order/create_order_controller.h"
#include "services/accounts/api_account_service.h"
#include "services/order/order_service.h"
#include "services/platform/trade_platform_router.h"
#include "services/settings/config_service.h"
#include "services/settings/order_config_service.h"
#include "services/transport/http_service.h"
#include "services/transport/web_socket_service.h"
#include "support/await_sync.h"
#include "support/bare_websocket_peer.h"
#include "support/binance/binance_imitation.h"
#include "support/loopback.h"

#include <QCoro/QCoroTask>
#include <QNetworkProxy>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace {

using kw::test::pumpUntil;

using kw::bench::steadyNs;

// The order service with the Binance futures adapter on the peer, one
// logged-in account, and an order window on BTCUSDT whose form holds a
// market buy of 0.01 BTC; the order socket is opened by first orders.
struct Rig {
  // Members are built in declaration order, so the application exists before the imitation and the
  // peer below it.
  bool application = kw::bench::ensureApplication();
  kw::test::BinanceImitation binance;
  kw::bench::OrderSocketPeerThread peer{
      QStringLiteral("/ws-fapi/v1"),
      R"({"symbol":"BTCUSDT","orderId":1,"clientOrderId":"bench","status":"NEW","type":"MARKET","side":"BUY",)"
      R"("origQty":"0.01","executedQty":"0","updateTime":1700000000000})"};
  kw::OrderService* service = nullptr;
  std::unique_ptr<kw::CreateOrderController> window;
  bool ok = false;

  Rig() {
    kw::setDiagnosticSink([](const QString&) {});
    // `peer.start()` is evaluated first, so the endpoint passed on belongs to a started peer. This
    // has to come before OrderService is put in the registry, because that step registers the
    // adapters.
    kw::bench::putBinanceOrderRoad(binance, "KWELT_ENDPOINT_BINANCE_FUTURES_ORDER_WS", peer.start());
    auto& registry = kw::ServiceRegistry::instance();
    auto& config = registry.put(std::make_unique<kw::ConfigService>());
    registry.put(std::make_unique<kw::OrderConfigService>());
    registry.put(std::make_unique<kw::ApiAccountService>());
    config.defaultDataSource().set(QStringLiteral("Binance"));
    config.futuresSymbolCatalog().assign({kw::Value::object({{QStringLiteral("platform"), QStringLiteral("Binance")},
                                                             {QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
                                                             {QStringLiteral("mode"), QStringLiteral("USDT")},
                                                             {QStringLiteral("max_lever"), 125}})});
    // The platform and id of this account must match the key "Binance:id:1" that serviceOnce
    // submits with.
    kw::AppConstants::apiAccount().assign({kw::Value::object({{QStringLiteral("id"), 1},
                                                              {QStringLiteral("platform"), QStringLiteral("Binance")},
                                                              {QStringLiteral("name"), QStringLiteral("bench")},
                                                              {QStringLiteral("isDefault"), 1},
                                                              {QStringLiteral("status"), 1},
                                                              {QStringLiteral("apiKey"), QStringLiteral("bench-key")},
                                                              {QStringLiteral("apiSecret"), QStringLiteral("bench-secret")}})});
    service = &registry.put(std::make_unique<kw::OrderService>());  // onInit registers the adapters
    window = std::make_unique<kw::CreateOrderController>();
    window->setOrderData(30000, QStringLiteral("USDT"), QStringLiteral("BTC"), QStringLiteral("USDT"),
                         QStringLiteral("BTCUSDT"), QStringLiteral("Futures"));
    window->onInit();
    window->setCloseWindowCallback([]() -> QCoro::Task<void> { co_return; });
    window->setOrderType(QStringLiteral("MARKET"));
    window->setQuantityUnitMode(QStringLiteral("BTC"));
    window->quantityInput().setText(QStringLiteral("0.01"));
    ok = true;
    // Twenty warm-up rounds over both roads, so that opening the socket stays out of the samples.
    // The first failure ends the loop with ok false, and timeEach then skips the benchmark.
    for (int i = 0; i < 20 && ok; ++i) ok = serviceOnce() > 0 && tagPressOnce() > 0;
  }
  // The window goes before the registry it was set up on, and the peer's thread is joined before
  // the member is destroyed. The account list and the diagnostic sink outlive the rig, so both are
  // put back by hand.
  ~Rig() {
    if (window) window->onClose();
    window.reset();
    peer.quit();
    peer.wait();
    kw::AppConstants::apiAccount().clear();
    kw::ServiceRegistry::instance().reset();
    kw::setDiagnosticSink({});
  }

  // Mirrors the form filled in the constructor, with the same quantity and a reference price of
  // 30000. The two medians are comparable only while both stay equal.
  kw::OrderRequest order() const {
    return kw::OrderRequest{.platform = QStringLiteral("Binance"), .symbol = QStringLiteral("BTCUSDT"),
                            .marketType = kw::OrderMarketType::futures, .side = kw::OrderSide::buy,
                            .type = kw::OrderTypeKind::market, .quantity = 0.01, .referencePrice = 30000,
                            .mode = QStringLiteral("USDT")};
  }

  // Nanoseconds from the start to the frame's arrival; 0 when it never came
  // or the work did not end.
  qint64 measure(const std::function<void(bool& ended)>& startWork) {
    // Counted before the work starts, so a frame that arrives while startWork is still running is
    // not missed.
    const int before = peer.arrivals.load();
    bool ended = false;
    const qint64 start = steadyNs();
    startWork(ended);
    if (!pumpUntil([&] { return peer.arrivals.load() > before; })) return 0;
    // Taken between the two waits, so the time the order needs to finish after its frame arrived
    // is left out. The peer must stamp arrivals on the clock of steadyNs and store the stamp
    // before raising the count.
    const qint64 latency = peer.lastArrivalNs.load() - start;
    // Waiting for the end keeps one order in flight at a time, so the next arrival belongs to the
    // next order. It also keeps `ended` alive while the coroutine still has to write to it.
    if (!pumpUntil([&] { return ended; })) return 0;
    return latency;
  }
  qint64 serviceOnce() {
    return measure([this](bool& ended) {
      // The coroutine can outlast this lambda object, so it captures nothing and takes what it
      // needs as parameters, which live in its own frame.
      auto task = [](kw::OrderService& s, kw::OrderRequest request, bool& done) -> QCoro::Task<void> {
        auto submit = s.submitOrderByAccountKey(QStringLiteral("Binance:id:1"), std::move(request));
        co_await std::move(submit);
        done = true;
      }(*service, order(), ended);
    });
  }
  qint64 tagPressOnce() {
    return measure([this](bool& ended) {
      auto task = [](kw::CreateOrderController& c, bool& done) -> QCoro::Task<void> {
        c.rememberFuturesSubmitDirection(0);
        auto submit = c.submitFuturesOrder(0);
        co_await std::move(submit);
        done = true;
      }(*window, ended);
    });
  }
};

// Built on the first call and shared by both benchmarks, so setup and warm-up run once, outside
// the manual times.
Rig& rig() {
  static Rig instance;
  return instance;
}

// Stays 0 until the service benchmark has succeeded, which marks the baseline as missing.
double serviceMedianUs = 0;

// Times one road per iteration; false when an order never reached the peer.
bool timeEach(benchmark::State& state, qint64 (Rig::*road)()) {
  if (!rig().ok) {
    state.SkipWithError("the order never reached the peer");
    return false;
  }
  std::vector<double> us;
  for (auto _ : state) {
    const qint64 latency = (rig().*road)();
    if (latency <= 0) {
      state.SkipWithError("the order never reached the peer");
      return false;
    }
    us.push_back(double(latency) / 1000);
    // Manual time is in seconds: a latency of 250,000 ns is stored as 250 us and reported here as
    // 0.00025 s.
    state.SetIterationTime(double(latency) / 1e9);
  }
  std::sort(us.begin(), us.end());
  // Needs at least one sample, which the fixed iteration count provides. With 2,000 sorted samples
  // the median is index 1000 and the p99 is index 1980.
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
  return true;
}

void BM_FuturesOrderServiceToPeer(benchmark::State& state) {
  if (timeEach(state, &Rig::serviceOnce)) serviceMedianUs = state.counters["median_us"];
}
BENCHMARK(BM_FuturesOrderServiceToPeer)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_FuturesTagPressToPeer(benchmark::State& state) {
  // Relies on the service benchmark being registered, and so run, first; when it is filtered out
  // the counter is omitted. The value is a difference of medians: 180 us against 150 us gives 30.
  if (timeEach(state, &Rig::tagPressOnce) && serviceMedianUs > 0) {
    state.counters["window_adds_us"] = state.counters["median_us"] - serviceMedianUs;
  }
}
BENCHMARK(BM_FuturesTagPressToPeer)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace
