// A pushed Binance futures order update from a loopback user-stream peer
// through WebSocketService and the Binance service's handler to the
// futuresOpenOrders notification, on an account with 1,000 open orders and
// 200 positions; beside it, in the same run, a bare QWebSocket receiving
// the same frames. Each frame changes one existing open order (a partial
// fill), so the list keeps its size.
#include "bench_application.h"
#include "exchanges/binance/binance_service.h"
#include "foundation/diagnostics.h"
#include "services/order/order_service.h"
#include "services/transport/web_socket_service.h"
#include "support/loopback.h"
#include "support/loopback_websocket_server.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QWebSocket>

#include <algorithm>
#include <vector>

namespace {

using kw::test::LoopbackWebSocketServer;
using kw::test::pumpUntil;

constexpr int kOpenOrders = 1000;
constexpr int kPositions = 200;
const QString kAccount = QStringLiteral("id:1");

QString orderUpdate(int order, int step) {
  return QStringLiteral(
             R"({"e":"ORDER_TRADE_UPDATE","E":1700000000%1,"T":1700000000%1,"o":{"s":"SYM%2USDT","c":"kwf-%3",)"
             R"("S":"BUY","o":"LIMIT","f":"GTC","q":"10","p":"100.5","ap":"100.5","sp":"0","x":"TRADE",)"
             R"("X":"PARTIALLY_FILLED","i":%3,"l":"0.001","z":"0.%4","L":"100.5","N":"USDT","n":"0.01",)"
             R"("T":1700000000%1,"t":%4,"R":false,"ps":"BOTH","cp":false,"rp":"0"}})")
      .arg(step % 1000, 3, 10, QLatin1Char('0'))
      .arg(order % kPositions)
      .arg(order)
      .arg(step + 1);
}

kw::ValueList openOrders() {
  kw::ValueList rows;
  for (int i = 0; i < kOpenOrders; ++i) {
    rows.push_back(kw::Value::object({{"platform", "Binance"}, {"accountKey", kAccount},
                                      {"symbol", QStringLiteral("SYM%1USDT").arg(i % kPositions)},
                                      {"orderId", QString::number(i)}, {"clientOrderId", QStringLiteral("kwf-%1").arg(i)},
                                      {"side", "BUY"}, {"type", "LIMIT"}, {"status", "NEW"}, {"qty", 10.0},
                                      {"price", 100.5}, {"time", 1'700'000'000'000LL + i}}));
  }
  return rows;
}

kw::ValueList positions() {
  kw::ValueList rows;
  for (int i = 0; i < kPositions; ++i) {
    rows.push_back(kw::Value::object({{"platform", "Binance"}, {"accountKey", kAccount},
                                      {"symbol", QStringLiteral("SYM%1USDT").arg(i)}, {"side", "BUY"},
                                      {"positionSide", "BOTH"}, {"qty", 1.0}, {"openAvgPrice", 100.0},
                                      {"closePrice", 101.0}, {"leverage", 5.0}, {"margin", 20.0}}));
  }
  return rows;
}

void BM_BinanceFuturesOrderPushToList(benchmark::State& state) {
  kw::bench::ensureApplication();
  // The handler prints each update; the printer's queue is no part of this.
  kw::setDiagnosticSink([](const QString&) {});
  LoopbackWebSocketServer server;
  kw::WebSocketService ws{kw::WebSocketProxyHooks{}};
  kw::OrderService orders;
  kw::BinanceService binance;
  kw::Lifetime lifetime;
  orders.replaceByAccount(orders.futuresOpenOrders, kAccount, openOrders());
  orders.replaceByAccount(orders.futuresPositions, kAccount, positions());
  const QString key = kw::BinanceService::kFuturesUserWsKey;
  bool connected = false;
  // The lambda outlives its coroutine: a temporary one would leave the frame
  // reading captures that are gone.
  const auto connect = [&]() -> QCoro::Task<void> {
    auto opening = ws.connect(key, server.url(u"/ws").toString());
    co_await std::move(opening);
    connected = true;
  };
  auto connecting = connect();
  if (!pumpUntil([&] { return connected; }, 10'000) || !ws.isConnected(key)) {
    kw::setDiagnosticSink({});
    state.SkipWithError("no loopback connection");
    return;
  }
  ws.stream(key)->listen(
      [&](const kw::WebSocketFrame& frame) { binance.handleUserWsEvent(orders, kAccount, frame, true); }, lifetime);
  qint64 notified = 0;
  orders.futuresOpenOrders.changes([&](const std::vector<kw::Value>&) { ++notified; }, lifetime);

  QWebSocket bare;
  qint64 bareReceived = 0;
  QObject::connect(&bare, &QWebSocket::textMessageReceived, [&](const QString&) { ++bareReceived; });
  bare.open(server.url(u"/bare"));
  if (!pumpUntil([&] { return bare.state() == QAbstractSocket::ConnectedState; }, 10'000)) {
    kw::setDiagnosticSink({});
    state.SkipWithError("no bare connection");
    return;
  }
  const int serviceConnection = 0;
  const int bareConnection = 1;

  std::vector<double> service, direct;
  QElapsedTimer clock;
  int step = 0;
  for (auto _ : state) {
    const QString frame = orderUpdate(step % kOpenOrders, step);
    ++step;
    qint64 target = notified + 1;
    clock.start();
    server.sendText(frame, serviceConnection);
    if (!pumpUntil([&] { return notified >= target; }, 10'000)) {
      kw::setDiagnosticSink({});
      state.SkipWithError("update lost");
      return;
    }
    service.push_back(clock.nsecsElapsed() / 1000.0);

    target = bareReceived + 1;
    clock.start();
    server.sendText(frame, bareConnection);
    if (!pumpUntil([&] { return bareReceived >= target; }, 10'000)) {
      kw::setDiagnosticSink({});
      state.SkipWithError("frame lost");
      return;
    }
    direct.push_back(clock.nsecsElapsed() / 1000.0);
  }
  kw::setDiagnosticSink({});
  if (orders.futuresOpenOrders.size() != static_cast<size_t>(kOpenOrders)) {
    state.SkipWithError("the open orders changed in number");
    return;
  }
  auto percentile = [](std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
  };
  state.counters["p50_us"] = percentile(service, 0.50);
  state.counters["p99_us"] = percentile(service, 0.99);
  state.counters["bare_p50_us"] = percentile(direct, 0.50);
  state.counters["bare_p99_us"] = percentile(direct, 0.99);
}
BENCHMARK(BM_BinanceFuturesOrderPushToList)->Iterations(500)->Unit(benchmark::kMicrosecond);

}  // namespace
