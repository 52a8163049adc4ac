// One Bitget futures limit order from OrderService::submitOrderByAccountKey,
// the server clock fresh and the contract's rules cached, to the moment its
// signed place-order POST has fully arrived at a loopback HTTP peer running
// on its own thread: median and p99, and the time requests made while
// measuring (none is the aim). Beside it, in the same run, the bare cost of
// that request: our JSON writer serialising the same body and the Base64
// HMAC-SHA256 that signs it. The aim: a median under 500 us.
#include "answer_body_loops.h"
#include "bench_application.h"
#include "bitget_order_road.h"
#include "order_socket_peer.h"
#include "exchanges/bitget/bitget_service.h"
#include "exchanges/bitget/signing/bitget_signing.h"
#include "exchanges/bitget/signing/bitget_time_sync.h"
#include "exchanges/bitget/futures/bitget_futures_adapter.h"
#include "foundation/json_writer.h"
#include "foundation/service_registry.h"
#include "services/order/order_service.h"
#include "services/transport/web_socket_service.h"
#include "support/loopback.h"
#include "support/loopback_http_server.h"

#include <QDateTime>
#include <QThread>

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <variant>

namespace {

const QString kPlacePath = QStringLiteral("/api/v2/mix/order/place-order");

kw::OrderRequest benchOrder() {
  return kw::OrderRequest{.platform = QStringLiteral("Bitget"), .symbol = QStringLiteral("BTCUSDT"),
                          .marketType = kw::OrderMarketType::futures, .side = kw::OrderSide::buy,
                          .type = kw::OrderTypeKind::limit, .quantity = 0.015, .price = 64250.1};
}


struct Rig {
  bool application = kw::bench::ensureApplication();
  kw::bench::BitgetRestPeerThread peer{{kPlacePath}};
  kw::OrderService* service = nullptr;
  bool ok = false;

  Rig() {
    kw::setDiagnosticSink([](const QString&) {});
    service = &kw::bench::putBitgetOrderRoad(peer.start());
    // The first order measures the server clock and caches the contract.
    ok = true;
    for (int i = 0; i < 20 && ok; ++i) ok = submitOnce() > 0;
  }
  ~Rig() {
    kw::bench::endOrderRig(peer);
    kw::BitgetTimeSync::reset();
  }

  qint64 submitOnce() {
    const qint64 latency = kw::bench::timeOrderToPeer(peer, [this] {
      return service->submitOrderByAccountKey(QStringLiteral("id:1"), benchOrder());
    });
    // The positions refresh an opening order starts ends before the next
    // order, outside the measured span.
    kw::test::pumpUntil([this] { return !service->isFastPositionRefreshRunning(QStringLiteral("id:1")); });
    return latency;
  }
};

// The body the adapter posts for benchOrder(), as built by the adapter.
const kw::Value& benchBody() {
  static const kw::Value body = [] {
    kw::OrderRequest request = benchOrder();
    const auto built = kw::BitgetFuturesAdapter::buildRestOrder(
        request, kw::BitgetFuturesAdapter::contractMetaOfRow(kw::bench::bitgetBenchCatalogRow()),
        kw::BitgetFuturesAdapter::PositionMode::hedge, QStringLiteral("kwbg1700000000000000"));
    return std::get<kw::BitgetFuturesAdapter::RestOrder>(built).body;
  }();
  return body;
}

// The body written and signed.
QString bareOnce() {
  static const kw::SecretText secret(QStringLiteral("bench-secret"));
  return kw::bitget::signRequest(kw::json::writeText(benchBody()), QStringLiteral("POST"), kPlacePath, secret,
                                 QStringLiteral("1700000000000"));
}

double bareCostUs() { return kw::bench::medianCostUs([] { return bareOnce(); }); }

void BM_BitgetFuturesRestOrderToPeer(benchmark::State& state) {
  static Rig rig;
  const int timeRequestsBefore = rig.peer.timeRequests.load();
  kw::bench::measureOrdersToPeer(state, rig.ok, [] { return rig.submitOnce(); }, &bareCostUs);
  state.counters["time_requests"] = rig.peer.timeRequests.load() - timeRequestsBefore;
}
BENCHMARK(BM_BitgetFuturesRestOrderToPeer)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_BitgetFuturesRestOrderBareCost(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(bareOnce());
}
BENCHMARK(BM_BitgetFuturesRestOrderBareCost)->Unit(benchmark::kMicrosecond);

}  // namespace
