// Frames through WebSocketService from a loopback server to one subscriber:
// throughput for 1 KB text frames and for gzip frames on an HTX key (each one
// inflated and parsed for a server ping before delivery), and the latency
// one frame gains on the way, against a bare QWebSocket on the same server.
#include "bench_application.h"
#include "services/transport/web_socket_service.h"
#include "support/gzip.h"
#include "support/loopback.h"
#include "support/loopback_websocket_server.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QWebSocket>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using kw::test::LoopbackWebSocketServer;
using kw::test::pumpUntil;

// A kline update padded to about 1 KB, as the exchanges push them.
QByteArray klineFrame(int i) {
  QByteArray frame = R"({"e":"kline","E":1700000000000,"s":"BTCUSDT","k":{"t":1700000000000,"o":"37000.10",)"
                     R"("h":"37010.00","l":"36990.50","c":"37005.25","v":"12.345","n":)" +
                     QByteArray::number(i) + R"(,"x":false,"pad":")";
  frame += QByteArray(1024 - frame.size() - 3, 'x');
  frame += "\"}}";
  return frame;
}

// A service with one connected key and a subscriber that counts frames.
struct Rig {
  LoopbackWebSocketServer server;
  kw::WebSocketService ws{kw::WebSocketProxyHooks{}};
  kw::Lifetime lifetime;
  qint64 received = 0;
  bool ok = false;

  explicit Rig(const QString& key) {
    bool connected = false;
    // Named: a temporary lambda would leave its coroutine reading captures that are gone.
    const auto connectingBody = [&]() -> QCoro::Task<void> {
      co_await ws.connect(key, server.url(u"/ws").toString());
      connected = true;
    };
    auto connecting = connectingBody();
    ok = pumpUntil([&] { return connected; }, 10'000) && ws.isConnected(key);
    if (!ok) return;
    ws.stream(key)->listen([this](const kw::WebSocketFrame&) { ++received; }, lifetime);
  }
};

void sendBatch(benchmark::State& state, const QString& key, bool gzip) {
  kw::bench::ensureApplication();
  Rig rig(key);
  if (!rig.ok) {
    state.SkipWithError("no loopback connection");
    return;
  }
  constexpr int kBatch = 1000;
  std::vector<QByteArray> frames;
  for (int i = 0; i < kBatch; ++i) frames.push_back(gzip ? kw::test::gzip(klineFrame(i)) : klineFrame(i));
  std::int64_t bytes = 0;
  for (auto _ : state) {
    const qint64 target = rig.received + kBatch;
    for (const auto& f : frames) {
      if (gzip) rig.server.sendBinary(f);
      else rig.server.sendText(QString::fromLatin1(f));
      bytes += f.size();
    }
    if (!pumpUntil([&] { return rig.received >= target; }, 10'000)) {
      state.SkipWithError("frames lost");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  state.SetBytesProcessed(bytes);
}

void BM_WebSocketTextFrames(benchmark::State& state) { sendBatch(state, QStringLiteral("binance_kline"), false); }
BENCHMARK(BM_WebSocketTextFrames)->Unit(benchmark::kMillisecond);

void BM_WebSocketHtxGzipFrames(benchmark::State& state) { sendBatch(state, QStringLiteral("HTX_kline"), true); }
BENCHMARK(BM_WebSocketHtxGzipFrames)->Unit(benchmark::kMillisecond);

// One frame at a time, from the server's send to the subscriber, for the
// service and for a bare QWebSocket; the counters give the median and the
// 99th percentile in microseconds, and what the service adds to each.
void BM_WebSocketFrameLatency(benchmark::State& state) {
  kw::bench::ensureApplication();
  const bool gzip = state.range(0) != 0;
  Rig rig(gzip ? QStringLiteral("HTX_kline") : QStringLiteral("binance_kline"));
  if (!rig.ok) {
    state.SkipWithError("no loopback connection");
    return;
  }
  QWebSocket bare;
  qint64 bareReceived = 0;
  QObject::connect(&bare, &QWebSocket::textMessageReceived, [&](const QString&) { ++bareReceived; });
  QObject::connect(&bare, &QWebSocket::binaryMessageReceived, [&](const QByteArray&) { ++bareReceived; });
  bare.open(rig.server.url(u"/bare"));
  if (!pumpUntil([&] { return bare.state() == QAbstractSocket::ConnectedState; }, 10'000)) {
    state.SkipWithError("no bare connection");
    return;
  }
  const int serviceConnection = 0;
  const int bareConnection = 1;
  const QByteArray payload = gzip ? kw::test::gzip(klineFrame(1)) : klineFrame(1);
  auto send = [&](int connection) {
    if (gzip) rig.server.sendBinary(payload, connection);
    else rig.server.sendText(QString::fromLatin1(payload), connection);
  };

  std::vector<double> service, direct;
  QElapsedTimer clock;
  for (auto _ : state) {
    qint64 target = rig.received + 1;
    clock.start();
    send(serviceConnection);
    if (!pumpUntil([&] { return rig.received >= target; }, 10'000)) {
      state.SkipWithError("frame lost");
      return;
    }
    service.push_back(clock.nsecsElapsed() / 1000.0);

    target = bareReceived + 1;
    clock.start();
    send(bareConnection);
    if (!pumpUntil([&] { return bareReceived >= target; }, 10'000)) {
      state.SkipWithError("frame lost");
      return;
    }
    direct.push_back(clock.nsecsElapsed() / 1000.0);
  }
  auto percentile = [](std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
  };
  const double p50 = percentile(service, 0.50), p99 = percentile(service, 0.99);
  const double bare50 = percentile(direct, 0.50), bare99 = percentile(direct, 0.99);
  state.counters["p50_us"] = p50;
  state.counters["p99_us"] = p99;
  state.counters["bare_p50_us"] = bare50;
  state.counters["bare_p99_us"] = bare99;
  state.counters["added_p50_us"] = p50 - bare50;
  state.counters["added_p99_us"] = p99 - bare99;
}
BENCHMARK(BM_WebSocketFrameLatency)->ArgName("gzip")->Arg(0)->Arg(1)->Iterations(5000)->Unit(benchmark::kMicrosecond);

}  // namespace
