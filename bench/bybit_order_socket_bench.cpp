// One Bybit linear market order from OrderService::submitOrderByAccountKey,
// on a warm, logged-in "/v5/trade" socket with the contract's metadata in
// the request, to the moment its "order.create" frame has fully arrived at
// a loopback WebSocket peer running on its own thread: median and p99.
// Beside it, in the same run, the bare cost of that frame: our JSON writer
// serialising the same order object. The aim: a median under 100 us.
#include "bench_application.h"
#include "bybit_trade_peer.h"
#include "order_socket_peer.h"
#include "common/values/app_constants.h"
#include "exchanges/bybit/bybit_service.h"
#include "exchanges/bybit/futures/bybit_futures_order_frame.h"
#include "exchanges/bybit/user_streams/bybit_trade_socket.h"
#include "foundation/diagnostics.h"
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"
#include "foundation/service_registry.h"
#include "services/order/order_service.h"
#include "services/platform/trade_platform_router.h"
#include "services/transport/http_service.h"
#include "services/transport/web_socket_service.h"
#include "support/await_sync.h"
#include "support/bare_websocket_peer.h"
#include "support/bybit/bybit_imitation.h"
#include "support/loopback.h"

#include <QCoro/QCoroTask>
#include <QNetworkProxy>

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>

namespace {

const QString kAccountKey = QStringLiteral("id:1");

using kw::bench::BybitTradePeerThread;

kw::OrderRequest benchOrder() {
  kw::OrderRequest request{.platform = QStringLiteral("ByBit"), .symbol = QStringLiteral("BTCUSDT"),
                           .marketType = kw::OrderMarketType::futures, .side = kw::OrderSide::buy,
                           .type = kw::OrderTypeKind::market, .quantity = 0.02, .referencePrice = 64250.1,
                           .mode = QStringLiteral("USDT")};
  request.extra = kw::json::parse(QByteArrayView(
                                      R"({"symbolMeta":{"extra":{"lotSizeFilter":{"qtyStep":"0.001","minOrderQty":"0.001"},)"
                                      R"("priceFilter":{"tickSize":"0.1"}}}})"))
                      .value;
  return request;
}

// The order service with the Bybit contract adapter, one Bybit account and
// its trade socket at the peer.
struct Rig {
  bool application = kw::bench::ensureApplication();
  kw::test::BybitImitation bybit;
  BybitTradePeerThread peer;
  kw::OrderService* service = nullptr;
  bool ok = false;

  Rig() {
    kw::setDiagnosticSink([](const QString&) {});
    const QUrl socket = peer.start();
    kw::bench::putOrderTransport();
    auto& registry = kw::ServiceRegistry::instance();
    for (const auto& [name, value] : bybit.endpointEnvironment()) {
      if (value.isEmpty()) qunsetenv(name);
      else qputenv(name, value);
    }
    qputenv("KWELT_ENDPOINT_BYBIT_FUTURES_ORDER_WS", socket.toString().toLatin1());
    bybit.addKey("bench-key", "bench-secret");
    registry.put(std::make_unique<kw::ByBitService>());
    kw::TradePlatformRouter::install(kw::ByBitService::platformRegistration());
    kw::AppConstants::apiAccount().assign({kw::Value::object({{QStringLiteral("id"), 1},
                                                              {QStringLiteral("platform"), QStringLiteral("ByBit")},
                                                              {QStringLiteral("name"), QStringLiteral("bench")},
                                                              {QStringLiteral("apiKey"), QStringLiteral("bench-key")},
                                                              {QStringLiteral("apiSecret"), QStringLiteral("bench-secret")},
                                                              {QStringLiteral("apiPassphrase"), QString()}})});
    service = &registry.put(std::make_unique<kw::OrderService>());  // onInit registers the adapters
    const kw::OrderAccount account{QStringLiteral("ByBit"), kw::SecretText(QStringLiteral("bench-key")),
                                   kw::SecretText(QStringLiteral("bench-secret")), kw::SecretText(), kAccountKey};
    kw::test::awaitSync(service->preloadOrderContext(account, std::nullopt, kw::OrderMarketType::futures,
                                                     QStringLiteral("BTCUSDT")));
    ok = peer.logins.load() == 1;
    for (int i = 0; i < 20 && ok; ++i) ok = submitOnce() > 0;
  }
  ~Rig() {
    peer.quit();
    peer.wait();
    kw::AppConstants::apiAccount().clear();
    kw::ServiceRegistry::instance().reset();
    kw::setDiagnosticSink({});
  }

  qint64 submitOnce() {
    return kw::bench::timeOrderToPeer(peer, [&] { return service->submitOrderByAccountKey(kAccountKey, benchOrder()); });
  }
};

// The frame the adapter sends for benchOrder(), written as JSON.
struct BareFrame {
  kw::OrderRequest request = benchOrder().copyWith({.clientOrderId = QStringLiteral("kw-1700000000000-123456")});

  QByteArray once() const {
    return kw::json::write(kw::bybit::buildTradeFrame(QStringLiteral("order.create"),
                                                      QStringLiteral("ByBit-1700000000000-123456"),
                                                      kw::bybit::buildFuturesOrderObject(request, QStringLiteral("linear")),
                                                      1700000000000));
  }
};

double bareCostUs() {
  const BareFrame frame;
  return kw::bench::medianCostUs([&] { return frame.once(); });
}

void BM_BybitLinearOrderSubmitToPeer(benchmark::State& state) {
  static Rig rig;
  kw::bench::measureOrdersToPeer(state, rig.ok, [] { return rig.submitOnce(); }, &bareCostUs);
}
BENCHMARK(BM_BybitLinearOrderSubmitToPeer)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(3000);

void BM_BybitLinearOrderFrameBareCost(benchmark::State& state) {
  const BareFrame frame;
  for (auto _ : state) benchmark::DoNotOptimize(frame.once());
}
BENCHMARK(BM_BybitLinearOrderFrameBareCost)->Unit(benchmark::kMicrosecond);

}  // namespace
