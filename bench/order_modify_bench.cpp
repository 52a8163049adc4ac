// A dragged limit price through the trade-line gateway: from
// modifyLimitOrderPrice of a Binance futures limit order on a warm order
// socket to the moment the "order.modify" frame has fully arrived at a
// loopback peer on its own thread, and of a spot limit order to the
// "order.cancelReplace" frame, with 200 open orders in each list: median
// and p99. Beside each, in the same run, the submission of a new limit
// order of that market to the same peer. The aim: a move within 1.5 times
// its market's submission.
#include "bench_application.h"
#include "bench_counters.h"
#include "order_socket_peer.h"
#include "common/values/app_constants.h"
#include "exchanges/binance/signing/binance_time_sync.h"
#include "foundation/diagnostics.h"
#include "foundation/service_registry.h"
#include "services/order/order_service.h"
#include "support/binance/binance_imitation.h"
#include "support/loopback.h"
#include "trading/trade_lines/order_service_trade_line_mutation_gateway.h"

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace {

using kw::bench::steadyNs;
using kw::test::pumpUntil;

const QString kAccountKey = QStringLiteral("id:1");
constexpr int kListedOrders = 200;

// What Binance answers each market's frame with: the order as it stands,
// and for spot the cancel-replace's two halves.
const QByteArray kFuturesResult =
    R"({"orderId":1,"symbol":"BTCUSDT","status":"NEW","clientOrderId":"bench-f","price":"64250.1",)"
    R"("origQty":"0.015","executedQty":"0","type":"LIMIT","side":"BUY","positionSide":"BOTH",)"
    R"("timeInForce":"GTC","updateTime":1700000000000})";
const QByteArray kSpotResult =
    R"({"cancelResult":"SUCCESS","newOrderResult":"SUCCESS","cancelResponse":{"symbol":"BTCUSDT","orderId":1,)"
    R"("status":"CANCELED"},"newOrderResponse":{"symbol":"BTCUSDT","orderId":1,"orderListId":-1,)"
    R"("clientOrderId":"bench-s","transactTime":1700000000000,"price":"64250.1","origQty":"0.015",)"
    R"("executedQty":"0","status":"NEW","timeInForce":"GTC","type":"LIMIT","side":"BUY"}})";

kw::Value listedRow(bool futures, int index) {
  const QString id = QString::number(index + 1);
  kw::Value row = kw::Value::object({{QStringLiteral("accountKey"), kAccountKey},
                                     {QStringLiteral("platform"), QStringLiteral("Binance")},
                                     {QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
                                     {QStringLiteral("orderId"), id},
                                     {QStringLiteral("clientOrderId"), (futures ? QStringLiteral("bench-f") : QStringLiteral("bench-s")) +
                                                                          (index ? id : QString())},
                                     {QStringLiteral("side"), QStringLiteral("BUY")},
                                     {QStringLiteral("type"), QStringLiteral("LIMIT")},
                                     {QStringLiteral("status"), QStringLiteral("NEW")},
                                     {QStringLiteral("timeInForce"), QStringLiteral("GTC")},
                                     {QStringLiteral("price"), 64250.1 - index},
                                     {QStringLiteral("orderListId"), -1}});
  if (futures) {
    row.insert(QStringLiteral("baseQty"), 0.015);
    row.insert(QStringLiteral("qty"), 0.015 * (64250.1 - index));
    row.insert(QStringLiteral("positionSide"), QStringLiteral("BOTH"));
  } else {
    row.insert(QStringLiteral("qty"), 0.015);
    row.insert(QStringLiteral("origQty"), QStringLiteral("0.015"));
  }
  return row;
}

kw::OrderRequest newOrder(bool futures) {
  return kw::OrderRequest{.platform = QStringLiteral("Binance"), .symbol = QStringLiteral("BTCUSDT"),
                          .marketType = futures ? kw::OrderMarketType::futures : kw::OrderMarketType::spot,
                          .side = kw::OrderSide::buy, .type = kw::OrderTypeKind::limit, .quantity = 0.015,
                          .price = 64000.1};
}

// The order service with both Binance adapters on the peers, one account,
// the gateway's own routes, 200 rows in each open-order list, and each
// socket warmed by a first move.
struct Rig {
  bool application = kw::bench::ensureApplication();
  kw::test::BinanceImitation binance;
  kw::bench::OrderSocketPeerThread futuresPeer{QStringLiteral("/ws-fapi/v1"), kFuturesResult};
  kw::bench::OrderSocketPeerThread spotPeer{QStringLiteral("/ws-api/v3"), kSpotResult};
  kw::OrderService* service = nullptr;
  kw::OrderServiceTradeLineMutationGateway gateway{kw::OrderServiceTradeLineMutationGateway::orderServiceRoutes()};
  bool ok = false;
  int moves = 0;

  Rig() {
    kw::setDiagnosticSink([](const QString&) {});
    kw::bench::putBinanceOrderRoad(binance, "KWELT_ENDPOINT_BINANCE_FUTURES_ORDER_WS", futuresPeer.start());
    qputenv("KWELT_ENDPOINT_BINANCE_SPOT_ORDER_WS", spotPeer.start().toString().toLatin1());
    kw::AppConstants::apiAccount().assign({kw::Value::object({{QStringLiteral("id"), 1},
                                                              {QStringLiteral("platform"), QStringLiteral("Binance")},
                                                              {QStringLiteral("name"), QStringLiteral("bench")},
                                                              {QStringLiteral("apiKey"), QStringLiteral("bench-key")},
                                                              {QStringLiteral("apiSecret"), QStringLiteral("bench-secret")}})});
    service = &kw::ServiceRegistry::instance().put(std::make_unique<kw::OrderService>());
    for (const bool futures : {true, false}) {
      kw::ValueList rows;
      for (int i = 0; i < kListedOrders; ++i) rows.push_back(listedRow(futures, i));
      (futures ? service->futuresOpenOrders : service->spotOpenOrders).assign(rows);
    }
    ok = true;
    for (int i = 0; i < 10 && ok; ++i) ok = moveOnce(true) > 0 && moveOnce(false) > 0;
    for (int i = 0; i < 10 && ok; ++i) ok = submitOnce(true) > 0 && submitOnce(false) > 0;
  }
  ~Rig() {
    for (kw::bench::OrderSocketPeerThread* peer : {&futuresPeer, &spotPeer}) {
      peer->quit();
      peer->wait();
    }
    kw::AppConstants::apiAccount().clear();
    kw::ServiceRegistry::instance().reset();
    kw::setDiagnosticSink({});
  }

  kw::bench::OrderSocketPeerThread& peerOf(bool futures) { return futures ? futuresPeer : spotPeer; }
  // The moved order as the list holds it now.
  kw::Value movedRow(bool futures) {
    const kw::ObservableList<kw::Value>& list = futures ? service->futuresOpenOrders : service->spotOpenOrders;
    for (const kw::Value& row : list.items()) {
      if (row.value(QStringLiteral("clientOrderId")).toString() == (futures ? u"bench-f" : u"bench-s")) return row;
    }
    return listedRow(futures, 0);
  }

  // The price goes back and forth by a tick.
  template <class Start>
  qint64 timed(bool futures, Start start) {
    return kw::bench::timeOrderToPeer(peerOf(futures), start);
  }
  qint64 moveOnce(bool futures) {
    const double price = (++moves % 2) ? 64240.1 : 64250.1;
    const kw::Value row = movedRow(futures);
    return timed(futures, [&] {
      return gateway.modifyLimitOrderPrice(kAccountKey, futures, kw::TradeLineEntity::fromRaw(row), price);
    });
  }
  // The lists are put back afterwards, outside the measured span, so the
  // moves always meet the same 200 rows.
  qint64 submitOnce(bool futures) {
    kw::ObservableList<kw::Value>& list = futures ? service->futuresOpenOrders : service->spotOpenOrders;
    const kw::ValueList rows = list.items();
    const qint64 latency =
        timed(futures, [&] { return service->submitOrderByAccountKey(kAccountKey, newOrder(futures)); });
    list.assign(rows);
    return latency;
  }
};

Rig& rig() {
  static Rig instance;
  return instance;
}

// Moves and submissions take turns, so both see the same machine state.
void runMarket(benchmark::State& state, bool futures) {
  Rig& r = rig();
  kw::bench::measureMovesBesideSubmissions(
      state, r.ok, [&] { return r.moveOnce(futures); }, [&] { return r.submitOnce(futures); });
}

void BM_FuturesLimitMoveToPeer(benchmark::State& state) { runMarket(state, true); }
BENCHMARK(BM_FuturesLimitMoveToPeer)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1000);

void BM_SpotLimitMoveToPeer(benchmark::State& state) { runMarket(state, false); }
BENCHMARK(BM_SpotLimitMoveToPeer)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1000);

}  // namespace
