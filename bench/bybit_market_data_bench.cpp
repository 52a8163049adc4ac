// fetchKline of a 1,000-row Bybit candle answer from the Bybit imitation
// over loopback HTTP, beside Boost.JSON's DOM parse of the same body; the
// Binance candle path measured the same way in the same run (1,000 rows
// from the Binance imitation). The aim: Bybit's fetch-to-DOM ratio at most
// 1.2x Binance's. The HTTP request decoded into Value and our JSON reader
// alone on the Bybit body show the split. Then the signing of a
// ten-parameter GET (sorted query and signature) and the HMAC alone.
#include "answer_body_loops.h"
#include "bench_application.h"
#include "exchanges/binance/market/binance_kline_reader.h"
#include "exchanges/binance/binance_service.h"
#include "exchanges/bybit/bybit_service.h"
#include "exchanges/bybit/market/bybit_market_rules.h"
#include "exchanges/bybit/signing/bybit_signing.h"
#include "exchanges/shared/exchange_signing.h"
#include "foundation/json_reader.h"
#include "foundation/service_registry.h"
#include "services/settings/config_service.h"
#include "services/transport/http_service.h"
#include "support/await_sync.h"
#include "support/binance/binance_imitation.h"
#include "support/bybit/bybit_imitation.h"

#include <benchmark/benchmark.h>
#include <boost/json/parse.hpp>

#include <memory>
#include <string>

namespace {

using kw::test::BybitCategory;

constexpr int kRows = 1000;
constexpr qint64 kNewestOpen = 1'700'000'000'000;

// Both imitations behind the exchange table, each with the same 1,000
// one-minute candles, a direct HTTP client, and each answer's body.
struct Rig {
  bool application = kw::bench::ensureApplication();  // before the imitations' servers
  kw::test::BybitImitation bybit;
  kw::test::BinanceImitation binance;
  kw::HttpService* http = nullptr;
  QByteArray bybitBody, binanceBody;

  Rig() {
    http = &kw::bench::putDirectHttpService();
    kw::ServiceRegistry::instance().put(std::make_unique<kw::ConfigService>());
    kw::bench::applyEnvironment(bybit.endpointEnvironment());
    kw::bench::applyEnvironment(binance.endpointEnvironment());
    QList<kw::test::BybitKline> bybitRows;
    QList<kw::test::BinanceKline> binanceRows;
    for (int i = 0; i < kRows; ++i) {
      const qint64 open = kNewestOpen - 60'000LL * (kRows - 1 - i);
      const double base = 37'000 + (i % 97) * 1.25;
      const QString o = QString::number(base, 'f', 2), h = QString::number(base + 12.5, 'f', 2),
                    l = QString::number(base - 9.75, 'f', 2), c = QString::number(base + 3.1, 'f', 2),
                    v = QString::number(100 + i % 13 * 0.731, 'f', 3),
                    q = QString::number((100 + i % 13) * base, 'f', 4);
      bybitRows.append({open, o, h, l, c, v, q});
      binanceRows.append({open, o, h, l, c, v, open + 59'999, q, 1200 + i % 50,
                          QString::number(50 + i % 7 * 0.5, 'f', 3), QString::number((50 + i % 7) * base, 'f', 4)});
    }
    bybit.setKlines(BybitCategory::Linear, QStringLiteral("BTCUSDT"), QStringLiteral("1"), bybitRows);
    binance.setKlines(kw::test::BinanceMarket::UsdtFutures, QStringLiteral("BTCUSDT"), QStringLiteral("1m"),
                      binanceRows);
    bybitBody = kw::test::awaitSync(http->get<QString>(bybitUrl())).data.value_or(QString()).toUtf8();
    binanceBody = kw::test::awaitSync(http->get<QString>(binanceUrl())).data.value_or(QString()).toUtf8();
  }
  QString bybitUrl() {
    return bybit.http().url(u"/v5/market/kline?category=linear&symbol=BTCUSDT&interval=1&limit=1000").toString();
  }
  QString binanceUrl() {
    return binance.http().url(u"/fapi/v1/klines?symbol=BTCUSDT&interval=1m&limit=1000").toString();
  }
  ~Rig() { kw::ServiceRegistry::instance().reset(); }
};

Rig& rig() {
  static Rig shared;
  return shared;
}

void BM_BybitFetchKline1000(benchmark::State& state) {
  kw::bench::fetchKlineLoop<kw::ByBitService>(state, kRows, rig().bybitBody.size());
}
BENCHMARK(BM_BybitFetchKline1000)->Unit(benchmark::kMicrosecond);

void BM_BinanceFetchKline1000(benchmark::State& state) {
  kw::bench::fetchKlineLoop<kw::BinanceService>(state, kRows, rig().binanceBody.size());
}
BENCHMARK(BM_BinanceFetchKline1000)->Unit(benchmark::kMicrosecond);

void BM_BybitKline1000BoostDom(benchmark::State& state) { kw::bench::boostDomLoop(state, rig().bybitBody); }
BENCHMARK(BM_BybitKline1000BoostDom)->Unit(benchmark::kMicrosecond);

void BM_BinanceKline1000BoostDom(benchmark::State& state) { kw::bench::boostDomLoop(state, rig().binanceBody); }
BENCHMARK(BM_BinanceKline1000BoostDom)->Unit(benchmark::kMicrosecond);

// The split of the Bybit fetch: the request through HttpService decoded
// into Value, and our reader alone on the body.
void BM_BybitKline1000HttpGet(benchmark::State& state) {
  Rig& r = rig();
  kw::bench::httpGetLoop(state, *r.http, r.bybitUrl(), r.bybitBody.size());
}
BENCHMARK(BM_BybitKline1000HttpGet)->Unit(benchmark::kMicrosecond);

// The HTTP share of each fetch: the same requests with their answers' bytes
// alone, as fetchKline takes them.
void BM_BybitKline1000HttpRaw(benchmark::State& state) {
  Rig& r = rig();
  kw::bench::httpGetLoop(state, *r.http, r.bybitUrl(), r.bybitBody.size(), kw::CallContext().withRawAnswer());
}
BENCHMARK(BM_BybitKline1000HttpRaw)->Unit(benchmark::kMicrosecond);

void BM_BinanceKline1000HttpRaw(benchmark::State& state) {
  Rig& r = rig();
  kw::bench::httpGetLoop(state, *r.http, r.binanceUrl(), r.binanceBody.size(), kw::CallContext().withRawAnswer());
}
BENCHMARK(BM_BinanceKline1000HttpRaw)->Unit(benchmark::kMicrosecond);

// Binance's candle reader on its 1,000 rows: open times as numbers, where
// the others send texts.
void BM_BinanceKline1000CandleReader(benchmark::State& state) {
  kw::bench::candleReaderLoop(state, rig().binanceBody, kw::binance::kCandleEnvelope, kRows);
}
BENCHMARK(BM_BinanceKline1000CandleReader)->Unit(benchmark::kMicrosecond);

void BM_BybitKline1000ValueReader(benchmark::State& state) { kw::bench::valueReaderLoop(state, rig().bybitBody); }
BENCHMARK(BM_BybitKline1000ValueReader)->Unit(benchmark::kMicrosecond);

// The candle reader fetchKline uses, alone on the same bytes.
void BM_BybitKline1000CandleReader(benchmark::State& state) {
  kw::bench::candleReaderLoop(state, rig().bybitBody, kw::bybit::kCandleEnvelope, kRows);
}
BENCHMARK(BM_BybitKline1000CandleReader)->Unit(benchmark::kMicrosecond);

kw::ValueMap tenParameters() {
  kw::ValueMap params;
  const char* const pairs[][2] = {{"category", "linear"},
                                  {"symbol", "BTCUSDT"},
                                  {"settleCoin", "USDT"},
                                  {"orderFilter", "Order"},
                                  {"limit", "50"},
                                  {"openOnly", "0"},
                                  {"baseCoin", "BTC"},
                                  {"orderId", "1321052653536515584"},
                                  {"orderLinkId", "kw-1700000000000-42"},
                                  {"cursor", "page_args%3D1"}};
  for (const auto& pair : pairs) params[QString::fromLatin1(pair[0])] = kw::Value(QString::fromLatin1(pair[1]));
  return params;
}

const kw::SecretText kKey(QStringLiteral("XXXXXXXXXXXXXXXXXX"));
const kw::SecretText kSecret(QStringLiteral("NhqPtmdSJYdKjVHjA7PZj4Mge3R5YNiP1e3U"));

void BM_BybitSignedQuery(benchmark::State& state) {
  const kw::ValueMap params = tenParameters();
  const QString timestamp = QStringLiteral("1700000000000");
  for (auto _ : state) {
    const QString query = kw::bybit::buildSortedQuery(params);
    benchmark::DoNotOptimize(kw::bybit::signRequest(kKey, query, kSecret, timestamp));
  }
}
BENCHMARK(BM_BybitSignedQuery)->Unit(benchmark::kMicrosecond);

void BM_BybitHmacAlone(benchmark::State& state) {
  const QString text =
      kw::bybit::signaturePayload(QStringLiteral("1700000000000"), kKey, kw::bybit::buildSortedQuery(tenParameters()));
  for (auto _ : state) benchmark::DoNotOptimize(kw::exchange_shared::hmacSha256Hex(text, kSecret));
}
BENCHMARK(BM_BybitHmacAlone)->Unit(benchmark::kMicrosecond);

}  // namespace
