// One OKX spot limit order from OrderService::submitOrderByAccountKey, the
// instrument's precision cached, to the moment its signed REST request has
// fully arrived at a loopback HTTP peer running on its own thread: median
// and p99. Beside it, in the same run, the bare cost of that request: our
// JSON writer serialising the same body and the Base64 HMAC-SHA256 that
// signs it. The aim: a median under 500 us.
#include "answer_body_loops.h"
#include "bench_application.h"
#include "order_socket_peer.h"
#include "common/values/app_constants.h"
#include "exchanges/okx/signing/okx_signing.h"
#include "exchanges/okx/spot/okx_spot_adapter.h"
#include "foundation/diagnostics.h"
#include "foundation/json_writer.h"
#include "foundation/service_registry.h"
#include "services/order/order_service.h"
#include "services/transport/http_service.h"
#include "support/await_sync.h"
#include "support/loopback.h"
#include "support/loopback_http_server.h"

#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <vector>

namespace {


// Answers every request as OKX answers a placed order, noting first when
// the request had fully arrived.
class RestPeerThread : public kw::bench::PeerThread {
 protected:
  void run() override {
    kw::test::LoopbackHttpServer server;
    server.setHandler([this](const kw::test::RecordedRequest&) {
      noteArrival();
      return kw::test::HttpAnswer::json(
          R"({"code":"0","msg":"","data":[{"clOrdId":"bench","ordId":"1","tag":"","ts":"1700000000000","sCode":"0","sMsg":""}]})");
    });
    listening(server.url(u""));
    exec();
  }
};

kw::OrderRequest benchOrder() {
  return kw::OrderRequest{.platform = QStringLiteral("OKX"), .symbol = QStringLiteral("BTC-USDT"),
                          .marketType = kw::OrderMarketType::spot, .side = kw::OrderSide::buy,
                          .type = kw::OrderTypeKind::limit, .quantity = 0.015, .price = 64250.1};
}

struct Rig {
  bool application = kw::bench::ensureApplication();
  RestPeerThread peer;
  kw::OrderService* service = nullptr;
  bool ok = false;

  Rig() {
    kw::setDiagnosticSink([](const QString&) {});
    kw::bench::putDirectHttpService();
    auto& registry = kw::ServiceRegistry::instance();
    qputenv("KWELT_ENDPOINT_OKX_SPOT_HTTP", peer.start().toString().toLatin1());
    kw::bench::putBenchAccount(QStringLiteral("OKX"), true);
    service = &registry.put(std::make_unique<kw::OrderService>());
    auto adapter = std::make_shared<kw::OkxSpotAdapter>(nullptr, [](const QString&) -> std::optional<kw::Value> {
      return kw::Value::object({{QStringLiteral("extra"),
                                 kw::Value::object({{QStringLiteral("tickSz"), QStringLiteral("0.1")},
                                                    {QStringLiteral("lotSz"), QStringLiteral("0.00001")},
                                                    {QStringLiteral("minSz"), QStringLiteral("0.00001")}})}});
    });
    // The row goes nowhere: the list's own cost is another benchmark's.
    adapter->setOptimisticRowSink([](const QString&, const kw::Value&) {});
    service->registerAdapter(adapter, kw::OrderMarketType::spot);
    ok = true;
    for (int i = 0; i < 20 && ok; ++i) ok = submitOnce() > 0;
  }
  ~Rig() { kw::bench::endOrderRig(peer); }

  qint64 submitOnce() {
    return kw::bench::timeOrderToPeer(peer, [this] {
      return service->submitOrderByAccountKey(QStringLiteral("id:1"), benchOrder());
    });
  }
};

// The body the adapter posts for benchOrder(), written and signed.
QString bareOnce() {
  const kw::Value body = kw::Value::object({{QStringLiteral("instId"), QStringLiteral("BTC-USDT")},
                                            {QStringLiteral("tdMode"), QStringLiteral("cash")},
                                            {QStringLiteral("side"), QStringLiteral("buy")},
                                            {QStringLiteral("ordType"), QStringLiteral("limit")},
                                            {QStringLiteral("sz"), QStringLiteral("0.015")},
                                            {QStringLiteral("px"), QStringLiteral("64250.1")},
                                            {QStringLiteral("clOrdId"), QStringLiteral("okxs1700000000000000")}});
  static const kw::SecretText secret(QStringLiteral("bench-secret"));
  return kw::okx::signRequest(kw::json::writeText(body), QStringLiteral("POST"), QStringLiteral("/api/v5/trade/order"),
                              secret, QStringLiteral("2023-11-14T22:13:20.000Z"));
}

double bareCostUs() { return kw::bench::medianCostUs([] { return bareOnce(); }); }

void BM_OkxSpotRestOrderToPeer(benchmark::State& state) {
  static Rig rig;
  kw::bench::measureOrdersToPeer(state, rig.ok, [] { return rig.submitOnce(); }, &bareCostUs);
}
BENCHMARK(BM_OkxSpotRestOrderToPeer)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_OkxSpotRestOrderBareCost(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(bareOnce());
}
BENCHMARK(BM_OkxSpotRestOrderBareCost)->Unit(benchmark::kMicrosecond);

}  // namespace
