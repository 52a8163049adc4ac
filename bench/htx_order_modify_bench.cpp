// A dragged limit price of an HTX swap order through the trade-line gateway:
// HTX has no amend, so the move is a cancel and a new order. Timed from
// modifyLimitOrderPrice, on a warm, authenticated swap trade socket with the
// contract's data cached, to the moment the new order's "create_cross_order"
// frame has fully arrived at a loopback WebSocket peer on its own thread
// (the cancel's answer came first), with 50 open orders listed: median and
// p99. HTX's REST, which the submissions' follow-ups read, answers on a
// thread of its own as the trade socket does. Beside it, in the same
// run, the submission of a new limit order over the same socket. The aim: a
// move within twice the submission. Each turn starts once the reads the
// last one started (a submission's follow-up pull and refresh) have been
// answered, as a trader's next drag does: reads still on the wire would
// only measure how they share the main thread.
#include "bench_application.h"
#include "bench_counters.h"
#include "htx_order_road.h"
#include "order_socket_peer.h"
#include "common/utils/utility_service_bridge.h"
#include "common/values/app_constants.h"
#include "exchanges/htx/htx_service.h"
#include "foundation/diagnostics.h"
#include "foundation/json_reader.h"
#include "foundation/service_registry.h"
#include "services/order/order_service.h"
#include "services/platform/trade_platform_router.h"
#include "services/settings/config_service.h"
#include "support/await_sync.h"
#include "support/bare_websocket_peer.h"
#include "support/htx/htx_imitation.h"
#include "support/loopback.h"
#include "support/loopback_http_server.h"
#include "trading/trade_lines/order_service_trade_line_mutation_gateway.h"

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <vector>

namespace {

const QString kAccountKey = QStringLiteral("id:1");
constexpr int kListedOrders = 50;

// HTX's swap trade socket as a move meets it: "auth" accepted, "ping"
// answered, a cancel answered with the id it names as cancelled, and a new
// order answered with a fresh id after its arrival is noted.
class HtxModifyPeerThread : public kw::bench::TextFramePeerThread {
 public:
  HtxModifyPeerThread() : TextFramePeerThread(QStringLiteral("/linear-swap-trade")) {}
  std::atomic<int> logins{0};
  std::atomic<qint64> lastOrderId{1000};

 protected:
  void answer(kw::test::BareWebSocketPeer& peer, const QByteArray& text) override {
    const QByteArray cid = kw::bench::quotedFieldOf(text, "cid");
    if (text.contains(R"("op":"create_cross_order")")) {
      noteArrival();
      const QByteArray id = QByteArray::number(lastOrderId.fetch_add(1) + 1);
      peer.sendText(R"({"op":"create_cross_order","cid":")" + cid + R"(","status":"ok","data":{"order_id":)" + id +
                    R"(,"order_id_str":")" + id + R"("},"ts":1700000000000})");
    } else if (text.contains(R"("op":"cancel_cross_order")")) {
      const qsizetype at = text.indexOf(R"("order_id":)");
      QByteArray id;
      for (qsizetype i = at + 11; at >= 0 && i < text.size() && (std::isdigit(uchar(text[i])) || text[i] == '"'); ++i)
        if (text[i] != '"') id += text[i];
      peer.sendText(R"({"op":"cancel_cross_order","cid":")" + cid +
                    R"(","status":"ok","data":{"errors":[],"successes":")" + id + R"("},"ts":1700000000000})");
    } else if (text.contains(R"("op":"auth")")) {
      logins.fetch_add(1);
      peer.sendText(R"({"op":"auth","type":"api","err-code":0,"ts":1700000000000,"data":{"user-id":"1"}})");
    } else if (text.contains(R"("op":"ping")")) {
      peer.sendText(R"({"op":"pong","ts":"1"})");
    }
  }
};

// HTX's swap REST on a thread of its own: the open orders list the newest
// order placed, so a submission's follow-up pull finds it at its first read
// and ends, as it does on the exchange, instead of reading on while the next
// move is timed; every other read is answered okay with no data.
class HtxRestPeerThread : public kw::bench::PeerThread {
 public:
  explicit HtxRestPeerThread(const std::atomic<qint64>& lastOrderId) : lastOrderId_(lastOrderId) {}

 protected:
  void run() override {
    kw::test::LoopbackHttpServer server;
    server.setHandler([this](const kw::test::RecordedRequest& request) {
      if (request.path != QLatin1String("/linear-swap-api/v1/swap_cross_openorders"))
        return kw::test::HttpAnswer::json(R"({"status":"ok","data":null,"ts":1700000000000})");
      const QByteArray id = QByteArray::number(lastOrderId_.load());
      return kw::test::HttpAnswer::json(
          R"({"status":"ok","data":{"orders":[{"order_id":)" + id + R"(,"order_id_str":")" + id +
          R"(","contract_code":"BTC-USDT","symbol":"BTC","volume":20,"price":64250.1,"direction":"buy",)"
          R"("offset":"open","status":3,"order_price_type":"limit","lever_rate":5,"trade_volume":0,)"
          R"("created_at":1700000000000,"margin_mode":"cross"}],"total_page":1,"current_page":1,)"
          R"("total_size":1},"ts":1700000000000})");
    });
    QString base = server.url(u"").toString();
    if (base.endsWith(QLatin1Char('/'))) base.chop(1);
    listening(QUrl(base));
    exec();
  }

 private:
  const std::atomic<qint64>& lastOrderId_;
};

// The order service with the HTX swap adapter, one HTX account, the
// contract in the catalog, the gateway's own routes and the account's trade
// socket at the peer, warmed by a few moves and submissions.
struct Rig {
  bool application = kw::bench::ensureApplication();
  kw::test::HtxImitation htx;
  HtxModifyPeerThread peer;
  HtxRestPeerThread restPeer{peer.lastOrderId};
  kw::OrderService* service = nullptr;
  kw::OrderServiceTradeLineMutationGateway gateway{kw::OrderServiceTradeLineMutationGateway::orderServiceRoutes()};
  kw::ValueList listed;
  bool ok = false;
  int moves = 0;

  Rig() {
    kw::setDiagnosticSink([](const QString&) {});
    const QByteArray rest = restPeer.start().toString().toLatin1();
    service = &kw::bench::putHtxOrderRoad(htx, peer.start());
    for (const char* name : {"KWELT_ENDPOINT_HTX_SPOT_HTTP", "KWELT_ENDPOINT_HTX_FUTURES_USDT_HTTP",
                             "KWELT_ENDPOINT_HTX_FUTURES_COIN_HTTP"})
      qputenv(name, rest);
    // The cancel finds the exchange service as start-up binds it.
    kw::UtilityServiceReaders readers = kw::UtilityServiceBridge::readers();
    readers.tradePlatformService = [](const QString& exchange) {
      return kw::TradePlatformRouter::installedService(exchange);
    };
    kw::UtilityServiceBridge::install(readers);
    ok = kw::test::pumpUntil([&] { return peer.logins.load() == 1; });
    for (int i = 0; i < kListedOrders; ++i) listed.push_back(listedRow(i));
    for (int i = 0; i < 10 && ok; ++i) ok = moveOnce() > 0 && submitOnce() > 0;
  }
  ~Rig() {
    kw::UtilityServiceBridge::reset();
    restPeer.quit();
    restPeer.wait();
    kw::bench::endOrderRig(peer);
  }

  // A resting HTX limit order of 20 contracts; the moved one is the last
  // order placed.
  static kw::Value listedRow(int index, QString orderId = {}) {
    return kw::Value::object({{QStringLiteral("accountKey"), kAccountKey},
                              {QStringLiteral("platform"), QStringLiteral("HTX")},
                              {QStringLiteral("symbol"), QStringLiteral("BTC-USDT")},
                              {QStringLiteral("orderId"), orderId.isEmpty() ? QString::number(index + 1) : orderId},
                              {QStringLiteral("side"), QStringLiteral("BUY")},
                              {QStringLiteral("positionSide"), QStringLiteral("LONG")},
                              {QStringLiteral("type"), QStringLiteral("LIMIT")},
                              {QStringLiteral("status"), QStringLiteral("NEW")},
                              {QStringLiteral("price"), 64250.1 - index},
                              {QStringLiteral("qty"), 20.0},
                              {QStringLiteral("executedQty"), 0.0}});
  }
  // The list holds the 50 rows and the moved order before each call, put
  // back outside the measured span.
  template <class Start>
  qint64 timed(Start start) {
    kw::ValueList rows = listed;
    rows.push_back(listedRow(0, QString::number(peer.lastOrderId.load())));
    service->futuresOpenOrders.assign(rows);
    const qint64 latency = kw::bench::timeOrderToPeer(peer, start);
    kw::bench::settleFollowUps();
    service->futuresOpenOrders.assign(listed);
    return latency;
  }
  // The price goes back and forth by a tick.
  qint64 moveOnce() {
    const double price = (++moves % 2) ? 64240.1 : 64250.1;
    const kw::Value row = listedRow(0, QString::number(peer.lastOrderId.load()));
    return timed([&] {
      return gateway.modifyLimitOrderPrice(kAccountKey, true, kw::TradeLineEntity::fromRaw(row), price);
    });
  }
  qint64 submitOnce() {
    const kw::OrderRequest order{.platform = QStringLiteral("HTX"), .symbol = QStringLiteral("BTC-USDT"),
                                 .marketType = kw::OrderMarketType::futures, .side = kw::OrderSide::buy,
                                 .type = kw::OrderTypeKind::limit, .quantity = 0.02, .price = 64000.1};
    return timed([&] { return service->submitOrderByAccountKey(kAccountKey, order); });
  }
};

// Moves and submissions take turns, so both see the same machine state.
void BM_HtxSwapLimitMoveToPeer(benchmark::State& state) {
  static Rig rig;
  kw::bench::measureMovesBesideSubmissions(
      state, rig.ok, [] { return rig.moveOnce(); }, [] { return rig.submitOnce(); });
}
BENCHMARK(BM_HtxSwapLimitMoveToPeer)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1000);

}  // namespace
