// A Bitget futures limit order's price moved through the trade-line
// gateway (the order service's checks, its one-move ticket and Bitget's
// modify) to the moment its signed modify-order POST has fully arrived at a
// loopback HTTP peer on its own thread: median and p99. Beside it, in the
// same run and the same rig, the submission of a limit order through
// OrderService::submitOrderByAccountKey to its place-order POST, and the
// ratio of the two medians. The aim: at most 1.5 times the submission.
#include "answer_body_loops.h"
#include "bench_application.h"
#include "bitget_order_road.h"
#include "order_socket_peer.h"
#include "exchanges/bitget/bitget_service.h"
#include "exchanges/bitget/signing/bitget_time_sync.h"
#include "exchanges/bitget/futures/bitget_futures_adapter.h"
#include "foundation/service_registry.h"
#include "services/order/order_service.h"
#include "services/transport/web_socket_service.h"
#include "support/loopback.h"
#include "support/loopback_http_server.h"
#include "trading/trade_lines/order_service_trade_line_mutation_gateway.h"

#include <QDateTime>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace {

const QString kModifyPath = QStringLiteral("/api/v2/mix/order/modify-order");
const QString kPlacePath = QStringLiteral("/api/v2/mix/order/place-order");
const QString kAccount = QStringLiteral("id:1");

// The resting order as the futures list shows it.
kw::Value restingRow() {
  return kw::Value::object({{QStringLiteral("accountKey"), kAccount},
                            {QStringLiteral("platform"), QStringLiteral("Bitget")},
                            {QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
                            {QStringLiteral("productType"), QStringLiteral("USDT-FUTURES")},
                            {QStringLiteral("marginCoin"), QStringLiteral("USDT")},
                            {QStringLiteral("orderId"), QStringLiteral("1")},
                            {QStringLiteral("clientOrderId"), QStringLiteral("bench-1")},
                            {QStringLiteral("side"), QStringLiteral("BUY")},
                            {QStringLiteral("type"), QStringLiteral("LIMIT")},
                            {QStringLiteral("price"), 64250.1},
                            {QStringLiteral("qty"), 0.015},
                            {QStringLiteral("baseQty"), 0.015}});
}

// The submission bench's order (bitget_futures_order_bench.cpp).
kw::OrderRequest benchOrder() {
  return kw::OrderRequest{.platform = QStringLiteral("Bitget"), .symbol = QStringLiteral("BTCUSDT"),
                          .marketType = kw::OrderMarketType::futures, .side = kw::OrderSide::buy,
                          .type = kw::OrderTypeKind::limit, .quantity = 0.015, .price = 64250.1};
}

struct Rig {
  bool application = kw::bench::ensureApplication();
  kw::bench::BitgetRestPeerThread peer{{kModifyPath, kPlacePath}};
  kw::OrderService* service = nullptr;
  std::unique_ptr<kw::OrderServiceTradeLineMutationGateway> gateway;
  kw::Value row = restingRow();
  int moves = 0;
  bool ok = false;

  Rig() {
    kw::setDiagnosticSink([](const QString&) {});
    service = &kw::bench::putBitgetOrderRoad(peer.start());
    gateway = std::make_unique<kw::OrderServiceTradeLineMutationGateway>(
        kw::OrderServiceTradeLineMutationGateway::orderServiceRoutes());
    // The first calls measure the server clock and cache the contract.
    ok = true;
    for (int i = 0; i < 20 && ok; ++i) ok = moveOnce() > 0 && submitOnce() > 0;
  }
  ~Rig() {
    gateway.reset();
    kw::bench::endOrderRig(peer);
    kw::BitgetTimeSync::reset();
  }

  // What a move or an order leaves behind (the refresh it asked for, the
  // rows it wrote) ends before the next one, outside the measured span.
  void settle() {
    kw::test::pumpUntil([this] { return !service->isFuturesRefreshScheduled(kAccount); });
    service->futuresOpenOrders.assign({});
  }
  qint64 moveOnce() {
    const double price = (++moves % 2) ? 64260.2 : 64250.1;
    const qint64 latency = kw::bench::timeOrderToPeer(peer, [this, price] {
      return gateway->modifyLimitOrderPrice(kAccount, true, kw::TradeLineEntity::fromRaw(row), price);
    });
    settle();
    return latency;
  }
  qint64 submitOnce() {
    const qint64 latency =
        kw::bench::timeOrderToPeer(peer, [this] { return service->submitOrderByAccountKey(kAccount, benchOrder()); });
    kw::test::pumpUntil([this] { return !service->isFastPositionRefreshRunning(kAccount); });
    settle();
    return latency;
  }
};

double medianOf(std::vector<double>& us) {
  std::sort(us.begin(), us.end());
  return us[us.size() / 2];
}
double p99Of(const std::vector<double>& sorted) { return sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)]; }

void BM_BitgetFuturesRestModifyToPeer(benchmark::State& state) {
  static Rig rig;
  if (!rig.ok) {
    state.SkipWithError("the modify never reached the peer");
    return;
  }
  std::vector<double> moves, submits;
  for (auto _ : state) {
    const qint64 move = rig.moveOnce();
    const qint64 submit = rig.submitOnce();
    if (move <= 0 || submit <= 0) {
      state.SkipWithError("a request never reached the peer");
      return;
    }
    moves.push_back(double(move) / 1000);
    submits.push_back(double(submit) / 1000);
    state.SetIterationTime(double(move) / 1e9);
  }
  const double moveMedian = medianOf(moves);
  const double submitMedian = medianOf(submits);
  state.counters["median_us"] = moveMedian;
  state.counters["p99_us"] = p99Of(moves);
  state.counters["submit_median_us"] = submitMedian;
  state.counters["submit_p99_us"] = p99Of(submits);
  state.counters["ratio"] = moveMedian / submitMedian;
}
BENCHMARK(BM_BitgetFuturesRestModifyToPeer)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1000);

}  // namespace
