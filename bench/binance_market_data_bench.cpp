// fetchKline of a 1,500-row USDT-margined answer from the Binance imitation
// over loopback HTTP (request, candle reading), beside Boost.JSON's DOM parse
// of the same body alone; the HTTP request decoded into Value, the bare round
// trip, our JSON reader and the candle reader alone on the body show where
// the time goes. The aim: fetchKline at most twice the DOM parse.
#include "answer_body_loops.h"
#include "bench_application.h"
#include "exchanges/binance/market/binance_kline_reader.h"
#include "exchanges/binance/binance_service.h"
#include "foundation/json_reader.h"
#include "foundation/service_registry.h"
#include "services/transport/http_service.h"
#include "support/await_sync.h"
#include "support/binance/binance_imitation.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <benchmark/benchmark.h>


#include <memory>
#include <string>

namespace {

using kw::test::BinanceImitation;
using kw::test::BinanceMarket;

constexpr int kRows = 1500;

// The imitation behind the exchange table with 1,500 one-minute candles
// (their JSON written once, when set), a direct HTTP client, and the
// answer's body.
struct Rig {
  bool application = kw::bench::ensureApplication();  // before the imitation's servers
  BinanceImitation binance;
  kw::HttpService* http = nullptr;
  QByteArray body;

  Rig() {
    http = &kw::bench::putDirectHttpService();
    kw::bench::applyEnvironment(binance.endpointEnvironment());
    QList<kw::test::BinanceKline> rows;
    qint64 open = 1'700'000'000'000 - 60'000LL * kRows;
    for (int i = 0; i < kRows; ++i, open += 60'000) {
      const double base = 37'000 + (i % 97) * 1.25;
      rows.append({open, QString::number(base, 'f', 2), QString::number(base + 12.5, 'f', 2),
                   QString::number(base - 9.75, 'f', 2), QString::number(base + 3.1, 'f', 2),
                   QString::number(100 + i % 13 * 0.731, 'f', 3), open + 59'999,
                   QString::number((100 + i % 13) * base, 'f', 4), 1200 + i % 50,
                   QString::number(50 + i % 7 * 0.5, 'f', 3), QString::number((50 + i % 7) * base, 'f', 4)});
    }
    binance.setKlines(BinanceMarket::UsdtFutures, QStringLiteral("BTCUSDT"), QStringLiteral("1m"), rows);
    const auto answer = kw::test::awaitSync(http->get<QString>(klinesUrl()));
    body = answer.data.value_or(QString()).toUtf8();
  }
  QString klinesUrl() {
    return binance.http().url(u"/fapi/v1/klines?symbol=BTCUSDT&interval=1m&limit=1500").toString();
  }
  ~Rig() { kw::ServiceRegistry::instance().reset(); }
};

Rig& rig() {
  static Rig shared;
  return shared;
}

void BM_BinanceFetchKline1500(benchmark::State& state) {
  kw::bench::fetchKlineLoop<kw::BinanceService>(state, kRows, rig().body.size());
}
BENCHMARK(BM_BinanceFetchKline1500)->Unit(benchmark::kMicrosecond);

// The same request through HttpService alone, decoded into Value.
void BM_BinanceKlineHttpGet(benchmark::State& state) {
  Rig& r = rig();
  kw::bench::httpGetLoop(state, *r.http, r.klinesUrl(), r.body.size());
}
BENCHMARK(BM_BinanceKlineHttpGet)->Unit(benchmark::kMicrosecond);

// The round trip alone: the same request on a bare QNetworkAccessManager,
// its body read and nothing decoded.
void BM_BinanceKlineRoundTrip(benchmark::State& state) {
  Rig& r = rig();
  QNetworkAccessManager manager;
  manager.setProxy(QNetworkProxy::NoProxy);
  const QNetworkRequest request{QUrl(r.klinesUrl())};
  auto fetch = [&]() -> QCoro::Task<QByteArray> {
    QNetworkReply* reply = manager.get(request);
    co_await reply;
    reply->deleteLater();
    co_return reply->readAll();
  };
  for (auto _ : state) {
    const QByteArray bytes = kw::test::awaitSync(fetch());
    if (bytes.size() != r.body.size()) {
      state.SkipWithError("no answer");
      return;
    }
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(state.iterations() * r.body.size());
}
BENCHMARK(BM_BinanceKlineRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_BinanceKlineBodyBoostDom(benchmark::State& state) { kw::bench::boostDomLoop(state, rig().body); }
BENCHMARK(BM_BinanceKlineBodyBoostDom)->Unit(benchmark::kMicrosecond);

// Our reader alone on the same bytes: the share of the decoding in fetchKline.
void BM_BinanceKlineBodyValueReader(benchmark::State& state) { kw::bench::valueReaderLoop(state, rig().body); }
BENCHMARK(BM_BinanceKlineBodyValueReader)->Unit(benchmark::kMicrosecond);

// The candle reader fetchKline uses on the same bytes: candles with no tree.
void BM_BinanceKlineBodyCandleReader(benchmark::State& state) {
  kw::bench::candleReaderLoop(state, rig().body, kw::binance::kCandleEnvelope, kRows);
}
BENCHMARK(BM_BinanceKlineBodyCandleReader)->Unit(benchmark::kMicrosecond);

}  // namespace
