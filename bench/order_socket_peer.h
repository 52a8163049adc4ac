#pragma once
// The pieces the order-latency benchmarks share: a steady clock in
// nanoseconds, an exchange order socket on its own thread that notes when
// each order frame has fully arrived and answers it as Binance does, and
// the services an order needs on the loopback Binance.
#include "common/models/order_models.h"
#include "common/values/app_constants.h"
#include "exchanges/binance/binance_service.h"
#include "foundation/diagnostics.h"
#include "foundation/service_registry.h"
#include "services/platform/trade_platform_router.h"
#include "services/transport/http_service.h"
#include "services/transport/web_socket_service.h"
#include "support/await_sync.h"
#include "support/bare_websocket_peer.h"
#include "support/binance/binance_imitation.h"
#include "support/loopback.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QNetworkProxy>
#include <QThread>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace kw::bench {

inline qint64 steadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A peer on a thread of its own: start() runs it and gives its address
// once it listens; it counts the orders that have fully arrived and notes
// when the last one did.
class PeerThread : public QThread {
 public:
  std::atomic<qint64> lastArrivalNs{0};
  std::atomic<int> arrivals{0};

  QUrl start() {
    QThread::start();
    return ready_.get_future().get();
  }

 protected:
  void noteArrival() {
    lastArrivalNs.store(steadyNs());
    arrivals.fetch_add(1);
  }
  // Called on the peer's thread once it listens at url.
  void listening(const QUrl& url) { ready_.set_value(url); }

 private:
  std::promise<QUrl> ready_;
};

// The text of a frame's first "<name>":"..." (empty when none).
inline QByteArray quotedFieldOf(const QByteArray& payload, const char* name) {
  const QByteArray marker = QByteArray("\"") + name + "\":\"";
  const qsizetype at = payload.indexOf(marker);
  if (at < 0) return {};
  const qsizetype from = at + marker.size();
  return payload.mid(from, payload.indexOf('"', from) - from);
}
// The text of a frame's first "id":"..." (empty when none).
inline QByteArray frameIdOf(const QByteArray& payload) { return quotedFieldOf(payload, "id"); }

// A trade socket's peer on its own thread: listens on `path` and hands
// every text frame to answer().
class TextFramePeerThread : public PeerThread {
 public:
  explicit TextFramePeerThread(QString path) : path_(std::move(path)) {}

 protected:
  // On the peer's thread, for each text frame.
  virtual void answer(kw::test::BareWebSocketPeer& peer, const QByteArray& text) = 0;

  void run() override {
    kw::test::BareWebSocketPeer peer;
    QObject::connect(&peer, &kw::test::BareWebSocketPeer::frameReceived, &peer, [&](int index) {
      const kw::test::WebSocketFrame& frame = peer.received().at(index);
      if (frame.opcode == kw::test::BareWebSocketPeer::Text) answer(peer, frame.payload);
    });
    listening(peer.url(path_));
    exec();
  }

 private:
  QString path_;
};

// Answers every text frame {"id", "status": 200, "result": result}; the
// answer goes out after the arrival is noted, so the order completes
// outside the measured span.
class OrderSocketPeerThread : public TextFramePeerThread {
 public:
  OrderSocketPeerThread(QString path, QByteArray resultJson)
      : TextFramePeerThread(std::move(path)), result_(std::move(resultJson)) {}

 protected:
  void answer(kw::test::BareWebSocketPeer& peer, const QByteArray& text) override {
    noteArrival();
    peer.sendText(R"({"id":")" + frameIdOf(text) + R"(","status":200,"result":)" + result_ + "}");
  }

 private:
  QByteArray result_;
};

// A fresh registry with the transport an order road needs: an HTTP client
// and a WebSocket client that read no proxy and connect directly.
inline void putOrderTransport() {
  auto& registry = kw::ServiceRegistry::instance();
  registry.reset();
  auto& http = registry.put(std::make_unique<kw::HttpService>());
  http.proxyResolver().setInputs(
      kw::ProxyInputs{[] { return QString(); }, [] { return false; }, [](const char*) { return QString(); }});
  http.proxyResolver().setSystemProxyReader(nullptr);
  kw::test::awaitSync(http.init());
  registry.put(std::make_unique<kw::WebSocketService>(kw::WebSocketProxyHooks{
      [](const QUrl&) { return QNetworkProxy(QNetworkProxy::NoProxy); }, [](std::exception_ptr) {}}));
}

inline void putBinanceOrderRoad(kw::test::BinanceImitation& binance, const char* orderSocketEnv, const QUrl& orderSocket) {
  putOrderTransport();
  auto& registry = kw::ServiceRegistry::instance();
  for (const auto& [name, value] : binance.endpointEnvironment()) {
    if (value.isEmpty()) qunsetenv(name);
    else qputenv(name, value);
  }
  qputenv(orderSocketEnv, orderSocket.toString().toLatin1());
  registry.put(std::make_unique<kw::BinanceService>());
  kw::TradePlatformRouter::install(kw::BinanceService::platformRegistration());
}

// The one account of an order benchmark, "id:1" on `platform`, its key and
// secret (and the passphrase, where the exchange takes one) bench texts.
inline void putBenchAccount(const QString& platform, bool withPassphrase = false) {
  kw::Value account = kw::Value::object({{QStringLiteral("id"), 1},
                                         {QStringLiteral("platform"), platform},
                                         {QStringLiteral("name"), QStringLiteral("bench")},
                                         {QStringLiteral("apiKey"), QStringLiteral("bench-key")},
                                         {QStringLiteral("apiSecret"), QStringLiteral("bench-secret")}});
  if (withPassphrase) account.insert(QStringLiteral("apiPassphrase"), QStringLiteral("bench-pass"));
  kw::AppConstants::apiAccount().assign({account});
}

// The end of an order rig: its peer stopped, then the account, the
// registry and the silenced diagnostics put back.
inline void endOrderRig(QThread& peer) {
  peer.quit();
  peer.wait();
  kw::AppConstants::apiAccount().clear();
  kw::ServiceRegistry::instance().reset();
  kw::setDiagnosticSink({});
}

namespace detail {
inline QCoro::Task<void> recordOutcome(QCoro::Task<kw::OrderResult> call, std::optional<bool>& outcome) {
  const kw::OrderResult result = co_await std::move(call);
  outcome = result.success;
}
}  // namespace detail

// Nanoseconds from starting an order call (start() gives its task) to the
// arrival of its frame at the peer; 0 when the frame never came or the call
// did not succeed.
// Any peer with the two counters of PeerThread will do.
template <class Peer, class Start>
qint64 timeOrderToPeer(Peer& peer, Start start) {
  const int before = peer.arrivals.load();
  std::optional<bool> done;
  const qint64 begin = steadyNs();
  QCoro::Task<void> task = detail::recordOutcome(start(), done);
  if (!kw::test::pumpUntil([&] { return peer.arrivals.load() > before; })) return 0;
  const qint64 latency = peer.lastArrivalNs.load() - begin;
  if (!kw::test::pumpUntil([&] { return done.has_value(); }) || !*done) return 0;
  return latency;
}

// Outside a measured span: the HTTP reads the last turn started (an order's
// follow-up pulls and refreshes) answered, as they are before a trader's
// next action.
inline void settleFollowUps() {
  kw::test::pumpUntil([] { return kw::HttpService::to().requestsInFlight() == 0; });
  kw::test::pumpPending();
}

// The median microseconds of one call of once(), over 25 rounds of 200.
template <class Once>
double medianCostUs(Once once) {
  std::vector<double> samples;
  for (int round = 0; round < 25; ++round) {
    const qint64 start = steadyNs();
    for (int i = 0; i < 200; ++i) benchmark::DoNotOptimize(once());
    samples.push_back(double(steadyNs() - start) / 200 / 1000);
  }
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

// The loop of an order-to-peer benchmark: each iteration's latency (from
// submitOnce(), in ns; 0 for a failure) as its time, then the median and
// p99 in microseconds beside the bare cost and their ratio.
template <class Submit>
void measureOrdersToPeer(benchmark::State& state, bool ready, Submit submitOnce, double (*bareUs)()) {
  if (!ready) {
    state.SkipWithError("the order never reached the peer");
    return;
  }
  std::vector<double> us;
  for (auto _ : state) {
    const qint64 latency = submitOnce();
    if (latency <= 0) {
      state.SkipWithError("the order never reached the peer");
      return;
    }
    us.push_back(double(latency) / 1000);
    state.SetIterationTime(double(latency) / 1e9);
  }
  std::sort(us.begin(), us.end());
  const double median = us[us.size() / 2];
  const double bare = bareUs();
  state.counters["median_us"] = median;
  state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
  state.counters["bare_us"] = bare;
  state.counters["ratio"] = median / bare;
}

}  // namespace kw::bench
