// One HTX swap market order from OrderService::submitOrderByAccountKey, on
// a warm, authenticated swap trade socket with the contract's data cached,
// to the moment its frame has fully arrived at a loopback WebSocket peer
// running on its own thread: median and p99. Beside it, in the same run,
// the bare cost of that frame: our JSON writer serialising it (the socket
// signs only its login, never an order). The aim: a median under 100 us.
#include "bench_application.h"
#include "htx_order_road.h"
#include "order_socket_peer.h"
#include "common/values/app_constants.h"
#include "exchanges/htx/htx_service.h"
#include "foundation/diagnostics.h"
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"
#include "foundation/service_registry.h"
#include "services/order/order_service.h"
#include "services/platform/trade_platform_router.h"
#include "services/settings/config_service.h"
#include "services/transport/http_service.h"
#include "services/transport/web_socket_service.h"
#include "support/await_sync.h"
#include "support/bare_websocket_peer.h"
#include "support/htx/htx_imitation.h"
#include "support/loopback.h"

#include <QCoro/QCoroTask>
#include <QNetworkProxy>

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>

namespace {

const QString kAccountKey = QStringLiteral("id:1");

// HTX's swap trade socket as an order meets it: "auth" accepted, "ping"
// answered, every order answered by its cid after its arrival is noted.
class HtxTradePeerThread : public kw::bench::TextFramePeerThread {
 public:
  HtxTradePeerThread() : TextFramePeerThread(QStringLiteral("/linear-swap-trade")) {}
  std::atomic<int> logins{0};

 protected:
  void answer(kw::test::BareWebSocketPeer& peer, const QByteArray& text) override {
    if (text.contains(R"("op":"create_cross_order")")) {
      noteArrival();
      peer.sendText(R"({"op":"create_cross_order","cid":")" + kw::bench::quotedFieldOf(text, "cid") +
                    R"(","status":"ok","data":{"order_id":1,"order_id_str":"1"},"ts":1700000000000})");
    } else if (text.contains(R"("op":"auth")")) {
      logins.fetch_add(1);
      peer.sendText(R"({"op":"auth","type":"api","err-code":0,"ts":1700000000000,"data":{"user-id":"1"}})");
    } else if (text.contains(R"("op":"ping")")) {
      peer.sendText(R"({"op":"pong","ts":"1"})");
    }
  }
};

kw::OrderRequest benchOrder() {
  return {.platform = QStringLiteral("HTX"), .symbol = QStringLiteral("BTCUSDT"),
          .marketType = kw::OrderMarketType::futures, .side = kw::OrderSide::buy,
          .type = kw::OrderTypeKind::market, .quantity = 0.02, .referencePrice = 64250.1};
}

// The order service with the HTX swap adapter, one HTX account, the
// contract in the catalog and the account's trade socket at the peer.
struct Rig {
  bool application = kw::bench::ensureApplication();
  kw::test::HtxImitation htx;
  HtxTradePeerThread peer;
  kw::OrderService* service = nullptr;
  bool ok = false;

  Rig() {
    kw::setDiagnosticSink([](const QString&) {});
    service = &kw::bench::putHtxOrderRoad(htx, peer.start());
    ok = kw::test::pumpUntil([&] { return peer.logins.load() == 1; });
    for (int i = 0; i < 20 && ok; ++i) ok = submitOnce() > 0;
  }
  ~Rig() { kw::bench::endOrderRig(peer); }

  qint64 submitOnce() {
    return kw::bench::timeOrderToPeer(peer,
                                      [&] { return service->submitOrderByAccountKey(kAccountKey, benchOrder()); });
  }
};

// The frame the socket road sends for benchOrder(), written as JSON.
struct BareFrame {
  kw::htx::ContractMeta meta{0.001, 0.1};
  kw::OrderRequest request = benchOrder();

  QByteArray once() const {
    return kw::json::write(kw::htx::buildFuturesOrderWsPayload(
        QStringLiteral("BTC-USDT"), &meta, QStringLiteral("create_cross_order"), request,
        QStringLiteral("htx-1700000000000-123456"), 20, QStringLiteral("170000000000000001")));
  }
};

double bareCostUs() {
  const BareFrame frame;
  return kw::bench::medianCostUs([&] { return frame.once(); });
}

void BM_HtxSwapOrderSubmitToPeer(benchmark::State& state) {
  static Rig rig;
  kw::bench::measureOrdersToPeer(state, rig.ok, [] { return rig.submitOnce(); }, &bareCostUs);
}
BENCHMARK(BM_HtxSwapOrderSubmitToPeer)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(3000);

void BM_HtxSwapOrderFrameBareCost(benchmark::State& state) {
  const BareFrame frame;
  for (auto _ : state) benchmark::DoNotOptimize(frame.once());
}
BENCHMARK(BM_HtxSwapOrderFrameBareCost)->Unit(benchmark::kMicrosecond);

}  // namespace
