// A dragged Bybit spot limit price through the trade-line gateway: from
// OrderServiceTradeLineMutationGateway::modifyLimitOrderPrice to the moment
// the signed "/v5/order/amend" request has fully arrived at a loopback HTTP
// peer on its own thread. Beside it, taking turns in the same run, Bybit's
// submission path: a spot limit order from OrderService::submitOrderByAccountKey
// to its "order.create" frame at a trade-socket peer on its own thread.
// Median and p99 of both, and their ratio (aim: at most 1.5). Each turn
// starts once the list refreshes the last one started have been answered,
// as a trader's next drag does: a refresh still on the wire would only
// measure how the two share the connection.
#include "bare_http_peer.h"
#include "bench_application.h"
#include "bench_counters.h"
#include "bybit_trade_peer.h"
#include "order_socket_peer.h"
#include "common/values/app_constants.h"
#include "exchanges/bybit/bybit_service.h"
#include "exchanges/bybit/spot/bybit_spot_adapter.h"
#include "foundation/diagnostics.h"
#include "foundation/service_registry.h"
#include "services/order/order_service.h"
#include "services/platform/trade_platform_router.h"
#include "services/settings/config_service.h"
#include "services/switching/trade_platform_bindings.h"
#include "services/transport/web_socket_service.h"
#include "support/await_sync.h"
#include "support/loopback.h"
#include "trading/trade_lines/order_service_trade_line_mutation_gateway.h"

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <vector>

namespace {

const QString kAccountKey = QStringLiteral("id:1");
const QByteArray kAmendPath = "/v5/order/amend";

// Bybit's REST as the amend meets it: each amend noted once it has fully
// arrived and answered as Bybit answers one; the spot list refresh that
// follows answered with empty lists.
class BybitRestPeerThread : public kw::bench::BareHttpPeerThread {
 protected:
  QByteArray answer(const QByteArray&, const QByteArray& path, const QByteArray&) override {
    if (path == kAmendPath) {
      noteArrival();
      return R"({"retCode":0,"retMsg":"OK","result":{"orderId":"bench-s","orderLinkId":"bench-link"},"retExtInfo":{},"time":1700000000000})";
    }
    return R"({"retCode":0,"retMsg":"OK","result":{"list":[],"nextPageCursor":""},"retExtInfo":{},"time":1700000000000})";
  }
};

kw::Value movedRow(double price) {
  return kw::Value::object({{QStringLiteral("accountKey"), kAccountKey},
                            {QStringLiteral("platform"), QStringLiteral("Bybit")},
                            {QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
                            {QStringLiteral("orderId"), QStringLiteral("bench-s")},
                            {QStringLiteral("clientOrderId"), QStringLiteral("bench-link")},
                            {QStringLiteral("side"), QStringLiteral("BUY")},
                            {QStringLiteral("type"), QStringLiteral("LIMIT")},
                            {QStringLiteral("price"), price},
                            {QStringLiteral("qty"), 0.015},
                            {QStringLiteral("timeInForce"), QStringLiteral("GTC")}});
}

kw::OrderRequest newOrder() {
  return kw::OrderRequest{.platform = QStringLiteral("ByBit"), .symbol = QStringLiteral("BTCUSDT"),
                          .marketType = kw::OrderMarketType::spot, .side = kw::OrderSide::buy,
                          .type = kw::OrderTypeKind::limit, .quantity = 0.015, .price = 64250.1,
                          .timeInForce = QStringLiteral("GTC")};
}

// The order service with the Bybit spot adapter, one Bybit account, the
// REST and trade-socket peers, the symbol's rules in the spot catalog, and
// the gateway's own routes.
struct Rig {
  bool application = kw::bench::ensureApplication();
  BybitRestPeerThread rest;
  kw::bench::BybitTradePeerThread trade;
  kw::OrderService* service = nullptr;
  kw::OrderServiceTradeLineMutationGateway gateway{kw::OrderServiceTradeLineMutationGateway::orderServiceRoutes()};
  bool ok = false;
  int moves = 0;

  Rig() {
    kw::setDiagnosticSink([](const QString&) {});
    const QByteArray restUrl = rest.start().toString().toLatin1();
    const QByteArray tradeUrl = trade.start().toString().toLatin1();
    kw::bench::putOrderTransport();
    auto& registry = kw::ServiceRegistry::instance();
    qunsetenv("KWELT_ENDPOINT_BYBIT_HOST");
    qputenv("KWELT_ENDPOINT_BYBIT_SPOT_HTTP", restUrl);
    qputenv("KWELT_ENDPOINT_BYBIT_SPOT_ORDER_WS", tradeUrl);
    auto& config = registry.put(std::make_unique<kw::ConfigService>());
    config.spotSymbolCatalog().assign({kw::Value::object(
        {{QStringLiteral("platform"), QStringLiteral("ByBit")},
         {QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
         {QStringLiteral("extra"),
          kw::Value::object({{QStringLiteral("lotSizeFilter"),
                              kw::Value::object({{QStringLiteral("basePrecision"), QStringLiteral("0.0001")},
                                                 {QStringLiteral("minOrderAmt"), QStringLiteral("1")}})},
                             {QStringLiteral("priceFilter"),
                              kw::Value::object({{QStringLiteral("tickSize"), QStringLiteral("0.1")}})}})}})});
    registry.put(std::make_unique<kw::ByBitService>());
    kw::TradePlatformRouter::install(kw::ByBitService::platformRegistration());
    // The amend reaches the Bybit service through the router, as the app does.
    kw::installTradePlatformBindings();
    kw::bench::putBenchAccount(QStringLiteral("ByBit"));
    service = &registry.put(std::make_unique<kw::OrderService>());
    service->registerAdapter(std::make_shared<kw::BybitSpotAdapter>(registry.find<kw::WebSocketService>()),
                             kw::OrderMarketType::spot);
    service->spotOpenOrders.assign({movedRow(64250.1)});
    ok = true;
    for (int i = 0; i < 10 && ok; ++i) ok = moveOnce() > 0 && submitOnce() > 0;
  }
  ~Rig() {
    trade.quit();
    trade.wait();
    kw::bench::endOrderRig(rest);
    qunsetenv("KWELT_ENDPOINT_BYBIT_SPOT_HTTP");
    qunsetenv("KWELT_ENDPOINT_BYBIT_SPOT_ORDER_WS");
  }

  // The price goes back and forth by a tick; the list is put back
  // afterwards, outside the measured span.
  qint64 moveOnce() {
    const double price = (++moves % 2) ? 64240.1 : 64250.1;
    const kw::Value row = service->spotOpenOrders.items().empty() ? movedRow(64250.1) : service->spotOpenOrders.items().front();
    const qint64 latency = kw::bench::timeOrderToPeer(rest, [&] {
      return gateway.modifyLimitOrderPrice(kAccountKey, false, kw::TradeLineEntity::fromRaw(row), price);
    });
    kw::bench::settleFollowUps();
    service->spotOpenOrders.assign({movedRow(price)});
    return latency;
  }
  qint64 submitOnce() {
    const qint64 latency =
        kw::bench::timeOrderToPeer(trade, [&] { return service->submitOrderByAccountKey(kAccountKey, newOrder()); });
    kw::bench::settleFollowUps();
    service->spotOpenOrders.assign({service->spotOpenOrders.items().empty() ? movedRow(64250.1)
                                                                            : service->spotOpenOrders.items().front()});
    return latency;
  }
};

// Amends and submissions take turns, so both see the same machine state.
void BM_BybitSpotLimitAmendToPeer(benchmark::State& state) {
  static Rig rig;
  if (!rig.ok) {
    state.SkipWithError("an amend or an order never reached the peer");
    return;
  }
  std::vector<double> amendUs, submitUs;
  for (auto _ : state) {
    const qint64 amended = rig.moveOnce();
    const qint64 submitted = rig.submitOnce();
    if (amended <= 0 || submitted <= 0) {
      state.SkipWithError("an amend or an order never reached the peer");
      return;
    }
    amendUs.push_back(double(amended) / 1000);
    submitUs.push_back(double(submitted) / 1000);
    state.SetIterationTime(double(amended) / 1e9);
  }
  kw::bench::reportMedianAndP99(state, amendUs, "amend_");
  kw::bench::reportMedianAndP99(state, submitUs, "submit_");
  state.counters["ratio"] = state.counters["amend_median_us"] / state.counters["submit_median_us"];
}
BENCHMARK(BM_BybitSpotLimitAmendToPeer)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1000);

}  // namespace
