// A dragged OKX swap limit price through the trade-line gateway: from
// modifyLimitOrderPrice on a warm, logged-in trade socket to the moment the
// "amend-order" frame has fully arrived at a loopback WebSocket peer on its
// own thread, with 200 open orders in the list: median and p99. Beside it,
// in the same run and taking turns, the submission of a new swap limit
// order over the same socket to the same peer. The aim: a move within 1.5
// times the submission.
#include "bench_application.h"
#include "bench_counters.h"
#include "okx_order_peer.h"
#include "order_socket_peer.h"
#include "exchanges/okx/okx_service.h"
#include "foundation/diagnostics.h"
#include "foundation/json_reader.h"
#include "foundation/service_registry.h"
#include "services/order/order_service.h"
#include "services/platform/trade_platform_router.h"
#include "support/await_sync.h"
#include "support/bare_websocket_peer.h"
#include "support/loopback.h"
#include "support/okx/okx_imitation.h"
#include "trading/trade_lines/order_service_trade_line_mutation_gateway.h"

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace {

const QString kAccountKey = QStringLiteral("id:1");
constexpr int kListedOrders = 200;

kw::Value listedRow(int index) {
  const QString id = QString::number(index + 1);
  return kw::Value::object({{QStringLiteral("accountKey"), kAccountKey},
                            {QStringLiteral("platform"), QStringLiteral("OKX")},
                            {QStringLiteral("symbol"), QStringLiteral("BTC-USDT-SWAP")},
                            {QStringLiteral("orderId"), id},
                            {QStringLiteral("clientOrderId"), QStringLiteral("bench-f") + (index ? id : QString())},
                            {QStringLiteral("side"), QStringLiteral("BUY")},
                            {QStringLiteral("type"), QStringLiteral("LIMIT")},
                            {QStringLiteral("status"), QStringLiteral("LIVE")},
                            {QStringLiteral("price"), 64250.1 - index},
                            {QStringLiteral("baseQty"), 0.02},
                            {QStringLiteral("qty"), 0.02}});
}

kw::OrderRequest newOrder(bool withMeta) {
  kw::OrderRequest request{.platform = QStringLiteral("OKX"), .symbol = QStringLiteral("BTC-USDT-SWAP"),
                           .marketType = kw::OrderMarketType::futures, .side = kw::OrderSide::buy,
                           .type = kw::OrderTypeKind::limit, .quantity = 0.02, .price = 64000.1};
  if (withMeta) request.extra = kw::bench::okxSwapRulesExtra();
  return request;
}

// The order service with the OKX adapters, one OKX account, its position
// mode from the imitation's REST, its trade socket at the peer, the
// gateway's own routes and 200 rows in the swap open-order list.
struct Rig {
  bool application = kw::bench::ensureApplication();
  kw::test::OkxImitation okx;
  kw::bench::OkxTradePeerThread peer;
  kw::OrderService* service = nullptr;
  kw::OrderServiceTradeLineMutationGateway gateway{kw::OrderServiceTradeLineMutationGateway::orderServiceRoutes()};
  bool ok = false;
  int moves = 0;

  Rig() {
    kw::setDiagnosticSink([](const QString&) {});
    service = kw::bench::putOkxOrderRoad(okx, peer.start());
    kw::ValueList rows;
    for (int i = 0; i < kListedOrders; ++i) rows.push_back(listedRow(i));
    service->futuresOpenOrders.assign(rows);
    ok = peer.logins.load() == 1;
    // The first order hands over the instrument's rules, which stay cached.
    for (int i = 0; i < 10 && ok; ++i) ok = submitOnce(i == 0) > 0 && moveOnce() > 0;
  }
  ~Rig() { kw::bench::endOrderRig(peer); }

  // The moved order as the list holds it now.
  kw::Value movedRow() {
    for (const kw::Value& row : service->futuresOpenOrders.items()) {
      if (row.value(QStringLiteral("clientOrderId")).toString() == u"bench-f") return row;
    }
    return listedRow(0);
  }
  // The price goes back and forth by a tick.
  qint64 moveOnce() {
    const double price = (++moves % 2) ? 64240.1 : 64250.1;
    const kw::Value row = movedRow();
    return kw::bench::timeOrderToPeer(peer, [&] {
      return gateway.modifyLimitOrderPrice(kAccountKey, true, kw::TradeLineEntity::fromRaw(row), price);
    });
  }
  // The list is put back afterwards, outside the measured span, so the
  // moves always meet the same 200 rows.
  qint64 submitOnce(bool withMeta = false) {
    const kw::ValueList rows = service->futuresOpenOrders.items();
    const qint64 latency = kw::bench::timeOrderToPeer(
        peer, [&] { return service->submitOrderByAccountKey(kAccountKey, newOrder(withMeta)); });
    service->futuresOpenOrders.assign(rows);
    return latency;
  }
};

// Moves and submissions take turns, so both see the same machine state.
void BM_OkxSwapLimitAmendToPeer(benchmark::State& state) {
  static Rig rig;
  kw::bench::measureMovesBesideSubmissions(state, rig.ok, [] { return rig.moveOnce(); },
                                           [] { return rig.submitOnce(); });
}
BENCHMARK(BM_OkxSwapLimitAmendToPeer)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1000);

}  // namespace
