// One Binance spot limit order from OrderService::submitOrderByAccountKey,
// on a warm order socket with a fresh server clock, to the moment its frame
// has fully arrived at a loopback WebSocket peer running on its own thread:
// median and p99. Beside it, in the same run, the bare cost of that frame:
// the HMAC-SHA256 of its query and our JSON writer serialising it. The aim:
// a median under 100 us.
#include "bench_application.h"
#include "order_socket_peer.h"
#include "common/values/app_constants.h"
#include "exchanges/binance/signing/binance_signing.h"
#include "exchanges/binance/signing/binance_time_sync.h"
#include "exchanges/binance/spot/binance_spot_order_adapter.h"
#include "foundation/diagnostics.h"
#include "foundation/json_writer.h"
#include "foundation/service_registry.h"
#include "services/order/order_service.h"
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
#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace {

using kw::test::pumpUntil;

using kw::bench::steadyNs;

const QString kAccountKey = QStringLiteral("id:1");

kw::OrderRequest benchOrder() {
  return kw::OrderRequest{.platform = QStringLiteral("Binance"), .symbol = QStringLiteral("BTCUSDT"),
                          .marketType = kw::OrderMarketType::spot, .side = kw::OrderSide::buy,
                          .type = kw::OrderTypeKind::limit, .quantity = 0.015, .price = 64250.1};
}

// The order service with the Binance spot adapter on the peer, one account,
// the clock synchronised against the imitation's REST time, and the order
// socket opened by a first order.
struct Rig {
  bool application = kw::bench::ensureApplication();
  kw::test::BinanceImitation binance;
  kw::bench::OrderSocketPeerThread peer{
      QStringLiteral("/ws-api/v3"),
      R"({"symbol":"BTCUSDT","orderId":1,"orderListId":-1,"clientOrderId":"bench","transactTime":1700000000000,)"
      R"("status":"NEW"})"};
  kw::OrderService* service = nullptr;
  bool ok = false;

  Rig() {
    kw::setDiagnosticSink([](const QString&) {});
    kw::bench::putBinanceOrderRoad(binance, "KWELT_ENDPOINT_BINANCE_SPOT_ORDER_WS", peer.start());
    auto& registry = kw::ServiceRegistry::instance();
    kw::bench::putBenchAccount(QStringLiteral("Binance"));
    service = &registry.put(std::make_unique<kw::OrderService>());  // onInit registers the adapters
    ok = true;
    for (int i = 0; i < 20 && ok; ++i) ok = submitOnce() > 0;
  }
  ~Rig() { kw::bench::endOrderRig(peer); }

  // Nanoseconds from the call to the frame's arrival; 0 when it never came
  // or the order did not come back placed.
  qint64 submitOnce() {
    const int before = peer.arrivals.load();
    std::optional<bool> placed;
    const qint64 start = steadyNs();
    auto task = [](kw::OrderService& s, std::optional<bool>& outcome) -> QCoro::Task<void> {
      outcome = (co_await s.submitOrderByAccountKey(kAccountKey, benchOrder())).success;
    }(*service, placed);
    if (!pumpUntil([&] { return peer.arrivals.load() > before; })) return 0;
    const qint64 latency = peer.lastArrivalNs.load() - start;
    if (!pumpUntil([&] { return placed.has_value(); }) || !*placed) return 0;
    return latency;
  }
};

// The signed frame the adapter sends for benchOrder(), and its query.
struct BareFrame {
  kw::ValueMap params;
  QString query;
  kw::SecretText secret{QStringLiteral("bench-secret")};

  BareFrame() {
    params[QStringLiteral("symbol")] = kw::Value(QStringLiteral("BTCUSDT"));
    params[QStringLiteral("side")] = kw::Value(QStringLiteral("BUY"));
    params[QStringLiteral("type")] = kw::Value(QStringLiteral("LIMIT"));
    params[QStringLiteral("timestamp")] = kw::Value(qint64(1'700'000'000'000));
    params[QStringLiteral("recvWindow")] = kw::Value(60000);
    params[QStringLiteral("newClientOrderId")] = kw::Value(QStringLiteral("kwlq2x3k0g_1a2b3c"));
    params[QStringLiteral("quantity")] = kw::Value(QStringLiteral("0.015"));
    params[QStringLiteral("price")] = kw::Value(QStringLiteral("64250.1"));
    params[QStringLiteral("timeInForce")] = kw::Value(QStringLiteral("GTC"));
    params[QStringLiteral("apiKey")] = kw::Value(QStringLiteral("bench-key"));
    query = kw::binance::buildSortedQuery(params);
  }
  // HMAC of the query, then the whole frame written as JSON.
  QByteArray once() const {
    kw::ValueMap signedParams = params;
    signedParams[QStringLiteral("signature")] = kw::Value(kw::binance::signQuery(query, secret));
    return kw::json::write(kw::Value::object({{QStringLiteral("id"), QStringLiteral("Binance-1700000000000-12345")},
                                              {QStringLiteral("method"), QStringLiteral("order.place")},
                                              {QStringLiteral("params"), kw::Value(std::move(signedParams))}}));
  }
};

double bareCostUs() {
  const BareFrame frame;
  return kw::bench::medianCostUs([&] { return frame.once(); });
}

void BM_SpotOrderSubmitToPeer(benchmark::State& state) {
  static Rig rig;
  kw::bench::measureOrdersToPeer(state, rig.ok, [] { return rig.submitOnce(); }, &bareCostUs);
}
BENCHMARK(BM_SpotOrderSubmitToPeer)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(3000);

void BM_SpotOrderFrameBareCost(benchmark::State& state) {
  const BareFrame frame;
  for (auto _ : state) benchmark::DoNotOptimize(frame.once());
}
BENCHMARK(BM_SpotOrderFrameBareCost)->Unit(benchmark::kMicrosecond);

}  // namespace
