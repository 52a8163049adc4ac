// One OKX swap market order from OrderService::submitOrderByAccountKey, on
// a warm, logged-in trade socket with the instrument's rules and the
// position mode cached, to the moment its frame has fully arrived at a
// loopback WebSocket peer running on its own thread: median and p99.
// Beside it, in the same run, the bare cost of that frame: our JSON writer
// serialising it and one HMAC-SHA256 of it as a REST body would be signed.
// The aim: a median under 100 us.
#include "bench_application.h"
#include "okx_order_peer.h"
#include "order_socket_peer.h"
#include "common/values/app_constants.h"
#include "exchanges/okx/futures/okx_swap_order_frame.h"
#include "exchanges/okx/okx_service.h"
#include "exchanges/okx/signing/okx_signing.h"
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
#include "support/loopback.h"
#include "support/okx/okx_imitation.h"

#include <QCoro/QCoroTask>
#include <QNetworkProxy>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace {

using kw::bench::steadyNs;
using kw::test::pumpUntil;

const QString kAccountKey = QStringLiteral("id:1");

kw::OrderRequest benchOrder(bool withMeta) {
  kw::OrderRequest request{.platform = QStringLiteral("OKX"), .symbol = QStringLiteral("BTC-USDT-SWAP"),
                           .marketType = kw::OrderMarketType::futures, .side = kw::OrderSide::buy,
                           .type = kw::OrderTypeKind::market, .quantity = 0.02, .referencePrice = 64250.1};
  if (withMeta) request.extra = kw::bench::okxSwapRulesExtra();
  return request;
}

// The order service with the OKX swap adapter, one OKX account, its
// position mode from the imitation's REST and its trade socket at the peer.
struct Rig {
  bool application = kw::bench::ensureApplication();
  kw::test::OkxImitation okx;
  kw::bench::OkxTradePeerThread peer;
  kw::OrderService* service = nullptr;
  bool ok = false;

  Rig() {
    kw::setDiagnosticSink([](const QString&) {});
    service = kw::bench::putOkxOrderRoad(okx, peer.start());
    ok = peer.logins.load() == 1;
    // The first order hands over the instrument's rules, which stay cached.
    for (int i = 0; i < 20 && ok; ++i) ok = submitOnce(i == 0) > 0;
  }
  ~Rig() { kw::bench::endOrderRig(peer); }

  qint64 submitOnce(bool withMeta = false) {
    return kw::bench::timeOrderToPeer(
        peer, [&] { return service->submitOrderByAccountKey(kAccountKey, benchOrder(withMeta)); });
  }
};

// The frame the adapter sends for benchOrder(): written as JSON, then
// signed once as the REST road would sign its body.
struct BareFrame {
  kw::SecretText secret{QStringLiteral("bench-secret")};
  kw::OrderRequest request = benchOrder(false);

  BareFrame() {
    kw::ValueMap extra;
    extra.insert_or_assign(QStringLiteral("okxFormattedSz"), QStringLiteral("2"));
    extra.insert_or_assign(QStringLiteral("okxInstIdCode"), QStringLiteral("10459"));
    extra.insert_or_assign(QStringLiteral("positionSide"), QString());
    request = request.copyWith({.quantity = 2, .extra = kw::Value(std::move(extra))});
  }
  QByteArray once() const {
    const QByteArray frame = kw::json::write(kw::okx::buildSwapOrderFrame(request, QStringLiteral("okx1700000000000000")));
    benchmark::DoNotOptimize(kw::okx::signRequest(QString::fromUtf8(frame), QStringLiteral("POST"),
                                                  QStringLiteral("/api/v5/trade/order"), secret,
                                                  QStringLiteral("2023-11-14T22:13:20.000Z")));
    return frame;
  }
};

double bareCostUs() {
  const BareFrame frame;
  return kw::bench::medianCostUs([&] { return frame.once(); });
}

void BM_OkxSwapOrderSubmitToPeer(benchmark::State& state) {
  static Rig rig;
  kw::bench::measureOrdersToPeer(state, rig.ok, [] { return rig.submitOnce(); }, &bareCostUs);
}
BENCHMARK(BM_OkxSwapOrderSubmitToPeer)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(3000);

void BM_OkxSwapOrderFrameBareCost(benchmark::State& state) {
  const BareFrame frame;
  for (auto _ : state) benchmark::DoNotOptimize(frame.once());
}
BENCHMARK(BM_OkxSwapOrderFrameBareCost)->Unit(benchmark::kMicrosecond);

}  // namespace
