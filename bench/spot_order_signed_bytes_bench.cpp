// One spot limit order of Binance, of Bitget and of HTX, each from its
// adapter's submitOrder (the request's checks, its parameters, the signing
// and HttpService) to the moment its signed POST has fully arrived at one
// bare loopback HTTP peer on its own thread, which answers it at once as
// the exchange documents a placed order: median and p99 of each, in one
// run. Binance and HTX place over their order sockets when they have one;
// these accounts have none, so both take the REST road that leaves them.
// Bitget's and HTX's runs each place a Binance order after every order of
// their own (outside the measured span) and report their median beside
// it: the aim is at most 1.3 times Binance's. Beside each, the bare cost of
// its request: the body written and signed with no road around it.
#include "answer_body_loops.h"
#include "bare_http_peer.h"
#include "bench_application.h"
#include "order_socket_peer.h"
#include "exchanges/binance/signing/binance_signing.h"
#include "exchanges/binance/signing/binance_time_sync.h"
#include "exchanges/binance/spot/binance_spot_order_adapter.h"
#include "exchanges/bitget/bitget_service.h"
#include "exchanges/bitget/signing/bitget_signing.h"
#include "exchanges/bitget/signing/bitget_time_sync.h"
#include "exchanges/bitget/spot/bitget_spot_adapter.h"
#include "exchanges/htx/htx_service.h"
#include "exchanges/htx/signing/htx_signing.h"
#include "exchanges/htx/spot/htx_spot_adapter.h"
#include "foundation/diagnostics.h"
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"
#include "foundation/service_registry.h"
#include "services/settings/config_service.h"
#include "services/transport/http_service.h"
#include "services/transport/web_socket_service.h"

#include <QDateTime>
#include <QNetworkProxy>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace {

const QString kBinancePlacePath = QStringLiteral("/api/v3/order");
const QString kBitgetPlacePath = QStringLiteral("/api/v2/spot/trade/place-order");
const QString kHtxPlacePath = QStringLiteral("/v1/order/orders/place");

// The three exchanges' REST on one thread: their clocks, HTX's account list
// and, for each placement (noted first, once it has fully arrived), the
// answer each exchange documents for a resting limit order. Anything else
// is counted, as none should come while measuring.
class SpotRestPeerThread : public kw::bench::BareHttpPeerThread {
 public:
  std::atomic<int> clockRequests{0};
  std::atomic<int> otherRequests{0};

 protected:
  QByteArray answer(const QByteArray& method, const QByteArray& path, const QByteArray& body) override {
    if (method == "POST" && path == kBinancePlacePath.toLatin1()) {
      noteArrival();
      return R"({"symbol":"BTCUSDT","orderId":28,"orderListId":-1,"clientOrderId":"6gCrw2kRUAF9CvJDGP16IP",)"
             R"("transactTime":1700000000000,"price":"64250.10","origQty":"0.01500","executedQty":"0.00000",)"
             R"("origQuoteOrderQty":"0.00000000","cummulativeQuoteQty":"0.00000000","status":"NEW",)"
             R"("timeInForce":"GTC","type":"LIMIT","side":"BUY","workingTime":1700000000000,)"
             R"("selfTradePreventionMode":"NONE","fills":[]})";
    }
    if (method == "POST" && path == kBitgetPlacePath.toLatin1()) {
      noteArrival();
      return R"({"code":"00000","msg":"success","requestTime":1700000000000,"data":{"orderId":"1001","clientOid":")" +
             kw::bench::quotedFieldOf(body, "clientOid") + R"("}})";
    }
    if (method == "POST" && path == kHtxPlacePath.toLatin1()) {
      noteArrival();
      return R"({"status":"ok","data":"356501383558845"})";
    }
    const QByteArray now = QByteArray::number(QDateTime::currentMSecsSinceEpoch());
    if (path == "/api/v3/time") {
      clockRequests.fetch_add(1);
      return R"({"serverTime":)" + now + "}";
    }
    if (path == kw::BitgetTimeSync::kTimePath.toLatin1()) {
      clockRequests.fetch_add(1);
      return R"({"code":"00000","msg":"success","requestTime":)" + now + R"(,"data":{"serverTime":")" + now + R"("}})";
    }
    if (path == "/v1/account/accounts") {
      return R"({"status":"ok","data":[{"id":10000001,"type":"spot","subtype":"","state":"working"}]})";
    }
    otherRequests.fetch_add(1);
    return "{}";
  }
};

// Binance's spot adapter for an account without an order socket: each
// order goes the REST road that the socket's absence leads to.
class BinanceSpotWithoutSocket : public kw::BinanceSpotOrderAdapter {
 public:
  using BinanceSpotOrderAdapter::BinanceSpotOrderAdapter;
  QString defaultWsUrl() const override { return {}; }
};

// BTCUSDT of each exchange's catalog: price step 0.01, size step 0.00001.
kw::Value binanceRow() {
  return kw::json::parse(QByteArrayView(
                             R"({"extra":{"PRICE_FILTER":{"tickSize":"0.01"},"LOT_SIZE":{"stepSize":"0.00001",)"
                             R"("minQty":"0.00001"},"NOTIONAL":{"minNotional":"5"}}})"))
      .value;
}
kw::Value bitgetRow() {
  return kw::json::parse(QByteArrayView(
                             R"({"symbol":"BTCUSDT","extra":{"volumePlace":"5","pricePlace":"2","quotePrecision":6,)"
                             R"("minTradeNum":"0.00001"}})"))
      .value;
}
kw::Value htxRow() {
  return kw::json::parse(QByteArrayView(
                             R"({"platform":"HTX","type":"SPOT","symbol":"BTCUSDT","extra":{"price-precision":2,)"
                             R"("amount-precision":5,"value-precision":8}})"))
      .value;
}

kw::OrderRequest limitBuy(const char* platform) {
  return kw::OrderRequest{.platform = QString::fromLatin1(platform), .symbol = QStringLiteral("BTCUSDT"),
                          .marketType = kw::OrderMarketType::spot, .side = kw::OrderSide::buy,
                          .type = kw::OrderTypeKind::limit, .quantity = 0.015, .price = 64250.1};
}

kw::OrderAccount benchAccount(const char* platform) {
  return kw::OrderAccount{QString::fromLatin1(platform), kw::SecretText(QStringLiteral("bench-key")),
                          kw::SecretText(QStringLiteral("bench-secret")), kw::SecretText(QStringLiteral("bench-pass")),
                          QStringLiteral("id:1")};
}

// The transport and the three exchanges' services on the peer, no socket
// service (HTX finds no order socket then), and the three adapters, each
// warmed by orders that read its clock, its catalog row and HTX's account.
struct Rig {
  bool application = kw::bench::ensureApplication();
  SpotRestPeerThread peer;
  kw::WebSocketService sockets{kw::WebSocketProxyHooks{[](const QUrl&) { return QNetworkProxy(QNetworkProxy::NoProxy); },
                                                       [](std::exception_ptr) {}}};
  std::shared_ptr<BinanceSpotWithoutSocket> binance;
  std::shared_ptr<kw::BitgetSpotAdapter> bitget;
  std::shared_ptr<kw::HtxSpotAdapter> htx;
  bool ok = false;

  Rig() {
    kw::setDiagnosticSink([](const QString&) {});
    kw::BinanceTimeSync::reset();
    kw::BitgetTimeSync::reset();
    const QByteArray rest = peer.start().toString().toLatin1();
    for (const char* name : {"KWELT_ENDPOINT_BINANCE_HOST", "KWELT_ENDPOINT_BINANCE_SPOT_ORDER_WS",
                             "KWELT_ENDPOINT_BITGET_HOST", "KWELT_ENDPOINT_HTX_HOST"})
      qunsetenv(name);
    for (const char* name : {"KWELT_ENDPOINT_BINANCE_SPOT_HTTP", "KWELT_ENDPOINT_BITGET_SPOT_HTTP",
                             "KWELT_ENDPOINT_HTX_SPOT_HTTP"})
      qputenv(name, rest);
    kw::bench::putDirectHttpService();
    auto& registry = kw::ServiceRegistry::instance();
    registry.put(std::make_unique<kw::ConfigService>()).spotSymbolCatalog().assign({htxRow()});
    registry.put(std::make_unique<kw::BinanceService>());
    registry.put(std::make_unique<kw::BitGetService>());
    registry.put(std::make_unique<kw::HtxService>());
    binance = std::make_shared<BinanceSpotWithoutSocket>(
        sockets, [](const QString&) -> std::optional<kw::Value> { return binanceRow(); });
    bitget = std::make_shared<kw::BitgetSpotAdapter>([](const QString&) -> std::optional<kw::Value> { return bitgetRow(); });
    htx = std::make_shared<kw::HtxSpotAdapter>();
    ok = true;
    for (int i = 0; i < 20 && ok; ++i) ok = binanceOnce() > 0 && bitgetOnce() > 0 && htxOnce() > 0;
  }
  ~Rig() {
    kw::bench::endOrderRig(peer);
    kw::BinanceTimeSync::reset();
    kw::BitgetTimeSync::reset();
  }

  template <class Adapter>
  qint64 orderOnce(Adapter& adapter, const char* platform) {
    return kw::bench::timeOrderToPeer(peer, [&] { return adapter.submitOrder(benchAccount(platform), limitBuy(platform)); });
  }
  qint64 binanceOnce() { return orderOnce(*binance, "Binance"); }
  qint64 bitgetOnce() { return orderOnce(*bitget, "Bitget"); }
  qint64 htxOnce() { return orderOnce(*htx, "HTX"); }
};

Rig& rig() {
  static Rig shared;
  return shared;
}

// The signed requests written with no road around them, as the adapters
// send them for limitBuy().
const kw::SecretText kSecret(QStringLiteral("bench-secret"));

QString binanceBare() {
  kw::ValueMap params;
  params[QStringLiteral("symbol")] = kw::Value(QStringLiteral("BTCUSDT"));
  params[QStringLiteral("side")] = kw::Value(QStringLiteral("BUY"));
  params[QStringLiteral("type")] = kw::Value(QStringLiteral("LIMIT"));
  params[QStringLiteral("timestamp")] = kw::Value(qint64(1'700'000'000'000));
  params[QStringLiteral("recvWindow")] = kw::Value(60000);
  params[QStringLiteral("newClientOrderId")] = kw::Value(QStringLiteral("kwlq2x3k0g_1a2b3c"));
  params[QStringLiteral("quantity")] = kw::Value(QStringLiteral("0.015"));
  params[QStringLiteral("price")] = kw::Value(QStringLiteral("64250.1"));
  params[QStringLiteral("timeInForce")] = kw::Value(QStringLiteral("GTC"));
  return kw::binance::signedQueryText(params, kSecret);
}

QString bitgetBare() {
  const kw::Value body = kw::Value::object({{QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
                                            {QStringLiteral("side"), QStringLiteral("buy")},
                                            {QStringLiteral("orderType"), QStringLiteral("limit")},
                                            {QStringLiteral("force"), QStringLiteral("gtc")},
                                            {QStringLiteral("price"), QStringLiteral("64250.1")},
                                            {QStringLiteral("size"), QStringLiteral("0.015")},
                                            {QStringLiteral("clientOid"), QStringLiteral("kwbgs1700000000000000")}});
  return kw::bitget::signRequest(kw::json::writeText(body), QStringLiteral("POST"), kBitgetPlacePath, kSecret,
                                 QStringLiteral("1700000000000"));
}

QString htxBare() {
  const kw::Value body = kw::Value::object({{QStringLiteral("account-id"), QStringLiteral("10000001")},
                                            {QStringLiteral("symbol"), QStringLiteral("btcusdt")},
                                            {QStringLiteral("type"), QStringLiteral("buy-limit")},
                                            {QStringLiteral("amount"), QStringLiteral("0.015")},
                                            {QStringLiteral("source"), QStringLiteral("spot-api")},
                                            {QStringLiteral("price"), QStringLiteral("64250.1")},
                                            {QStringLiteral("client-order-id"), QStringLiteral("kwhs1700000000000")}});
  const kw::htx::SignedParams auth =
      kw::htx::authParams(kw::SecretText(QStringLiteral("bench-key")), QStringLiteral("2023-11-14T22:13:20"));
  return kw::htx::signedQuery(QStringLiteral("127.0.0.1"), QStringLiteral("POST"), auth, kHtxPlacePath, kSecret) +
         kw::json::writeText(body);
}

// The order-to-peer loop of one exchange: each order's latency its
// iteration's time; with `alongside`, a Binance order after each, outside
// the measured span, whose median the counters set beside this one.
template <class Once>
void measureSpotOrders(benchmark::State& state, Once once, bool alongside, QString (*bare)()) {
  Rig& r = rig();
  if (!r.ok) {
    state.SkipWithError("an order never reached the peer");
    return;
  }
  const int clockBefore = r.peer.clockRequests.load();
  const int otherBefore = r.peer.otherRequests.load();
  std::vector<double> us;
  std::vector<double> binanceUs;
  for (auto _ : state) {
    const qint64 latency = once(r);
    const qint64 binance = alongside ? r.binanceOnce() : 1;
    if (latency <= 0 || binance <= 0) {
      state.SkipWithError("an order never reached the peer");
      return;
    }
    us.push_back(double(latency) / 1000);
    if (alongside) binanceUs.push_back(double(binance) / 1000);
    state.SetIterationTime(double(latency) / 1e9);
  }
  std::sort(us.begin(), us.end());
  const double median = us[us.size() / 2];
  state.counters["median_us"] = median;
  state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
  state.counters["bare_us"] = kw::bench::medianCostUs(bare);
  if (alongside) {
    std::sort(binanceUs.begin(), binanceUs.end());
    const double binanceMedian = binanceUs[binanceUs.size() / 2];
    state.counters["binance_median_us"] = binanceMedian;
    state.counters["to_binance"] = median / binanceMedian;
  }
  state.counters["clock_requests"] = r.peer.clockRequests.load() - clockBefore;
  state.counters["other_requests"] = r.peer.otherRequests.load() - otherBefore;
}

void BM_BinanceSpotOrderToSignedBytes(benchmark::State& state) {
  measureSpotOrders(state, [](Rig& r) { return r.binanceOnce(); }, false, &binanceBare);
}
BENCHMARK(BM_BinanceSpotOrderToSignedBytes)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_BitgetSpotOrderToSignedBytes(benchmark::State& state) {
  measureSpotOrders(state, [](Rig& r) { return r.bitgetOnce(); }, true, &bitgetBare);
}
BENCHMARK(BM_BitgetSpotOrderToSignedBytes)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_HtxSpotOrderToSignedBytes(benchmark::State& state) {
  measureSpotOrders(state, [](Rig& r) { return r.htxOnce(); }, true, &htxBare);
}
BENCHMARK(BM_HtxSpotOrderToSignedBytes)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace
