// fetchKline of a 1,000-row futures candle answer from the Bitget imitation
// over loopback HTTP, beside Boost.JSON's DOM parse of the same body, with
// Binance's candle path on a 1,000-row answer measured the same way in the
// same run: the aim is Bitget's fetch-to-DOM ratio at most 1.2 times
// Binance's. The pieces of a signed GET on a fresh clock (no time
// request): timestamp, sorted query, signature; the HMAC alone. And the
// hub's reading of Bitget's candle-socket and ticker frames (decode and
// rules), per frame, beside the Binance frames of market_frame_bench in the
// same run: the aim is Bitget at no less than 0.8 times Binance's rate.
#include "answer_body_loops.h"
#include "bench_application.h"
#include "exchanges/binance/binance_service.h"
#include "exchanges/bitget/bitget_service.h"
#include "exchanges/bitget/bitget_answers.h"
#include "exchanges/bitget/market/bitget_market_frames.h"
#include "exchanges/bitget/signing/bitget_signing.h"
#include "exchanges/bitget/signing/bitget_time_sync.h"
#include "exchanges/shared/exchange_signing.h"
#include "foundation/json_reader.h"
#include "foundation/service_registry.h"
#include "services/transport/http_service.h"
#include "support/await_sync.h"
#include "support/binance/binance_imitation.h"
#include "support/bitget/bitget_imitation.h"

#include <benchmark/benchmark.h>
#include <boost/json/parse.hpp>

#include <memory>
#include <string>

namespace {

using kw::test::BinanceImitation;
using kw::test::BinanceMarket;
using kw::test::BitgetImitation;

constexpr int kRows = 1000;

// Both imitations behind the exchange table with the same 1,000 one-minute
// candles, a direct HTTP client, and each answer's body.
struct Rig {
  bool application = kw::bench::ensureApplication();  // before the imitations' servers
  BitgetImitation bitget;
  BinanceImitation binance;
  kw::HttpService* http = nullptr;
  QByteArray bitgetBody, binanceBody;

  Rig() {
    http = &kw::bench::putDirectHttpService();
    kw::bench::applyEnvironment(bitget.endpointEnvironment());
    kw::bench::applyEnvironment(binance.endpointEnvironment());
    QList<kw::test::BitgetCandle> bitgetRows;
    QList<kw::test::BinanceKline> binanceRows;
    qint64 open = 1'700'000'000'000 - 60'000LL * kRows;
    for (int i = 0; i < kRows; ++i, open += 60'000) {
      const double base = 37'000 + (i % 97) * 1.25;
      const QString o = QString::number(base, 'f', 2), h = QString::number(base + 12.5, 'f', 2),
                    l = QString::number(base - 9.75, 'f', 2), c = QString::number(base + 3.1, 'f', 2),
                    v = QString::number(100 + i % 13 * 0.731, 'f', 3),
                    q = QString::number((100 + i % 13) * base, 'f', 4);
      bitgetRows.append({open, o, h, l, c, v, q});
      binanceRows.append({open, o, h, l, c, v, open + 59'999, q, 1200 + i % 50, QStringLiteral("50"), q});
    }
    bitget.setCandles(QStringLiteral("USDT-FUTURES"), QStringLiteral("BTCUSDT"), QStringLiteral("1m"), bitgetRows);
    binance.setKlines(BinanceMarket::UsdtFutures, QStringLiteral("BTCUSDT"), QStringLiteral("1m"), binanceRows);
    bitgetBody = body(bitgetUrl());
    binanceBody = body(binance.http().url(u"/fapi/v1/klines?symbol=BTCUSDT&interval=1m&limit=1000").toString());
  }
  QString bitgetUrl() {
    return bitget.http()
        .url(u"/api/v2/mix/market/candles?symbol=BTCUSDT&productType=USDT-FUTURES&granularity=1m&limit=1000")
        .toString();
  }
  QByteArray body(const QString& url) {
    return kw::test::awaitSync(http->get<QString>(url)).data.value_or(QString()).toUtf8();
  }
  ~Rig() { kw::ServiceRegistry::instance().reset(); }
};

Rig& rig() {
  static Rig shared;
  return shared;
}

void BM_BitgetFetchKline1000(benchmark::State& state) { kw::bench::fetchKlineLoop<kw::BitGetService>(state, kRows, rig().bitgetBody.size()); }
BENCHMARK(BM_BitgetFetchKline1000)->Unit(benchmark::kMicrosecond);

void BM_BinanceFetchKline1000BesideBitget(benchmark::State& state) {
  kw::bench::fetchKlineLoop<kw::BinanceService>(state, kRows, rig().binanceBody.size());
}
BENCHMARK(BM_BinanceFetchKline1000BesideBitget)->Unit(benchmark::kMicrosecond);

void BM_BitgetKlineBodyBoostDom(benchmark::State& state) { kw::bench::boostDomLoop(state, rig().bitgetBody); }
BENCHMARK(BM_BitgetKlineBodyBoostDom)->Unit(benchmark::kMicrosecond);

void BM_BinanceKlineBodyBoostDom1000(benchmark::State& state) { kw::bench::boostDomLoop(state, rig().binanceBody); }
BENCHMARK(BM_BinanceKlineBodyBoostDom1000)->Unit(benchmark::kMicrosecond);

// The split of the Bitget fetch: our reader on the body, and the rows
// mapped from the tree.
void BM_BitgetKlineBodyValueReader(benchmark::State& state) { kw::bench::valueReaderLoop(state, rig().bitgetBody); }
BENCHMARK(BM_BitgetKlineBodyValueReader)->Unit(benchmark::kMicrosecond);

void BM_BitgetKlineRowMapping(benchmark::State& state) {
  const kw::Value tree = kw::json::parse(rig().bitgetBody).value;
  const kw::Value data = tree.value(QStringLiteral("data"));
  for (auto _ : state) {
    size_t mapped = 0;
    for (const kw::Value& row : data.asList()) mapped += kw::BitGetService::mapKlineRow(row).has_value();
    benchmark::DoNotOptimize(mapped);
  }
}
BENCHMARK(BM_BitgetKlineRowMapping)->Unit(benchmark::kMicrosecond);

// The HTTP share of the fetch (the answer's bytes alone, as fetchKline takes
// them), and the candle reader fetchKline uses alone on the body.
void BM_BitgetKlineHttpRaw(benchmark::State& state) {
  Rig& r = rig();
  kw::bench::httpGetLoop(state, *r.http, r.bitgetUrl(), r.bitgetBody.size(), kw::CallContext().withRawAnswer());
}
BENCHMARK(BM_BitgetKlineHttpRaw)->Unit(benchmark::kMicrosecond);

void BM_BitgetKlineBodyCandleReader(benchmark::State& state) {
  kw::bench::candleReaderLoop(state, rig().bitgetBody, kw::bitget::kCandleEnvelope, kRows);
}
BENCHMARK(BM_BitgetKlineBodyCandleReader)->Unit(benchmark::kMicrosecond);

// A signed GET's own work on a clock measured moments ago: the cached
// timestamp, the sorted query and request path, and the signature.
void BM_BitgetSignedGetPieces(benchmark::State& state) {
  const QString base = QStringLiteral("https://api.bitget.com");
  const kw::SecretText secret(QStringLiteral("0123456789abcdef0123456789abcdef"));
  kw::ValueMap query;
  query[QStringLiteral("symbol")] = kw::Value(QStringLiteral("BTCUSDT"));
  query[QStringLiteral("productType")] = kw::Value(QStringLiteral("USDT-FUTURES"));
  query[QStringLiteral("marginCoin")] = kw::Value(QStringLiteral("USDT"));
  for (auto _ : state) {
    const QString timestamp = QString::number(kw::BitgetTimeSync::currentTimestampMsCached(base));
    const QString requestPath = kw::bitget::buildRequestPath(QStringLiteral("/api/v2/mix/order/orders-pending"), query);
    benchmark::DoNotOptimize(kw::bitget::signRequest({}, QStringLiteral("GET"), requestPath, secret, timestamp));
  }
}
BENCHMARK(BM_BitgetSignedGetPieces)->Unit(benchmark::kMicrosecond);

void BM_BitgetHmacAlone(benchmark::State& state) {
  const kw::SecretText secret(QStringLiteral("0123456789abcdef0123456789abcdef"));
  const QByteArray text = "1700000000000GET/api/v2/mix/order/orders-pending?marginCoin=USDT&productType=USDT-FUTURES"
                          "&symbol=BTCUSDT";
  for (auto _ : state) benchmark::DoNotOptimize(kw::exchange_shared::hmacSha256(text, secret));
}
BENCHMARK(BM_BitgetHmacAlone)->Unit(benchmark::kMicrosecond);

// Bitget's pushes as the imitation writes them: a candle update, a trade,
// books of 20 + 20 levels, a ticker.
QByteArray bitgetFrame(int which) {
  switch (which) {
    case 0:
      return R"({"action":"update","arg":{"channel":"candle1m","instId":"BTCUSDT","instType":"USDT-FUTURES"},)"
             R"("data":[["1700000040000","37500.10","37520.00","37490.50","37512.40","152.318","5712345.67891",)"
             R"("5712345.67891"]],"ts":1700000040123})";
    case 1:
      return R"({"action":"update","arg":{"channel":"trade","instId":"BTCUSDT","instType":"USDT-FUTURES"},)"
             R"("data":[{"price":"37512.40","side":"buy","size":"0.015","tradeId":"1111111111","ts":"1700000040120"}],)"
             R"("ts":1700000040123})";
    case 2: {
      QByteArray text = R"({"action":"update","arg":{"channel":"books","instId":"BTCUSDT","instType":"USDT-FUTURES"},)"
                        R"("data":[{"asks":[)";
      for (int i = 0; i < 20; ++i) {
        if (i) text += ',';
        text += "[\"" + QByteArray::number(37500.1 + i * 0.1, 'f', 2) + "\",\"" +
                QByteArray::number(0.002 * (i + 1), 'f', 5) + "\"]";
      }
      text += R"(],"bids":[)";
      for (int i = 0; i < 20; ++i) {
        if (i) text += ',';
        text += "[\"" + QByteArray::number(37500.0 - i * 0.1, 'f', 2) + "\",\"" +
                QByteArray::number(0.001 * (i + 1), 'f', 5) + "\"]";
      }
      return text + R"(],"checksum":0,"seq":124,"ts":"1700000040120"}],"ts":1700000040123})";
    }
    default:
      return R"({"action":"snapshot","arg":{"channel":"ticker","instId":"BTCUSDT","instType":"USDT-FUTURES"},)"
             R"("data":[{"instId":"BTCUSDT","lastPr":"37512.4","bidPr":"37512.3","askPr":"37512.4","bidSz":"2.71",)"
             R"("askSz":"8.76","open24h":"36340.0","high24h":"37600.0","low24h":"36200.5","change24h":"0.0322",)"
             R"("baseVolume":"368.900","quoteVolume":"10152429.961","ts":"1700000040120"}],"ts":1700000040123})";
  }
}

void BM_BitgetFrameDecodeAndRules(benchmark::State& state) {
  static const char* const names[] = {"candle", "trade", "books 20+20", "ticker"};
  const QByteArray text = bitgetFrame(static_cast<int>(state.range(0)));
  const kw::WebSocketFrame frame = QString::fromUtf8(text);
  const QString futures = QStringLiteral("Futures");
  if (state.range(0) < 3) {
    for (auto _ : state)
      benchmark::DoNotOptimize(
          kw::market_frames::readCandleSocketFrame(kw::market_frames::bitgetFrameRules(), frame, futures));
  } else {
    // As the hub's ticker sockets read them.
    for (auto _ : state)
      benchmark::DoNotOptimize(
          kw::market_frames::readTickerSocketFrame(kw::market_frames::bitgetFrameRules(), frame, futures));
  }
  state.SetLabel(std::string(names[state.range(0)]) + " " + std::to_string(text.size()) + " B");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BitgetFrameDecodeAndRules)->DenseRange(0, 3);

}  // namespace
