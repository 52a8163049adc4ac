// fetchKline of a 1,000-row OKX history-candles answer from the OKX
// imitation over loopback HTTP (request, decoding, candle building), beside
// Boost.JSON's DOM parse of the same body alone; the request alone, the
// candle reader alone, and the tree path (our JSON reader, then the rows)
// show where the time goes.
// The Binance candle path is measured the same way in the same run
// (binance_market_data_bench.cpp); the aim: OKX's fetch-to-DOM ratio at
// most 1.2 times Binance's.
#include "answer_body_loops.h"
#include "bench_application.h"
#include "exchanges/okx/market/okx_market_values.h"
#include "exchanges/okx/okx_service.h"
#include "foundation/json_reader.h"
#include "foundation/service_registry.h"
#include "services/transport/http_service.h"
#include "support/await_sync.h"
#include "support/okx/okx_imitation.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using kw::test::HttpAnswer;
using kw::test::OkxImitation;

constexpr int kRows = 1000;

// OKX answers at most 100 history candles a request; the bench scripts
// one answer of 1,000 rows, newest first as OKX sends them, in its form.
QByteArray thousandRows() {
  QByteArray rows;
  qint64 open = 1'700'000'000'000 - 60'000LL * kRows;
  QList<QByteArray> written;
  for (int i = 0; i < kRows; ++i, open += 60'000) {
    const double base = 37'000 + (i % 97) * 1.25;
    const double volume = 100 + i % 13 * 0.731;
    written.prepend("[\"" + QByteArray::number(open) + "\",\"" + QByteArray::number(base, 'f', 2) + "\",\"" +
                    QByteArray::number(base + 12.5, 'f', 2) + "\",\"" + QByteArray::number(base - 9.75, 'f', 2) +
                    "\",\"" + QByteArray::number(base + 3.1, 'f', 2) + "\",\"" + QByteArray::number(volume, 'f', 3) +
                    "\",\"" + QByteArray::number(volume * base, 'f', 4) + "\",\"" +
                    QByteArray::number(volume * base, 'f', 4) + "\",\"1\"]");
  }
  return "{\"code\":\"0\",\"msg\":\"\",\"data\":[" + written.join(',') + "]}";
}

using Rig = kw::bench::ScriptedCandleAnswer<OkxImitation>;

Rig& rig() {
  static Rig shared(QStringLiteral("/api/v5/market/history-candles"), thousandRows());
  return shared;
}

void BM_OkxFetchKline1000(benchmark::State& state) {
  kw::bench::fetchKlineLoop<kw::OkxService>(state, kRows, rig().body.size());
}
BENCHMARK(BM_OkxFetchKline1000)->Unit(benchmark::kMicrosecond);

void BM_OkxKlineBodyBoostDom(benchmark::State& state) { kw::bench::boostDomLoop(state, rig().body); }
BENCHMARK(BM_OkxKlineBodyBoostDom)->Unit(benchmark::kMicrosecond);

// Our reader alone on the same bytes: the decoding's share of fetchKline.
void BM_OkxKlineBodyValueReader(benchmark::State& state) { kw::bench::valueReaderLoop(state, rig().body); }
BENCHMARK(BM_OkxKlineBodyValueReader)->Unit(benchmark::kMicrosecond);

// The candles built from the rows of an answer already parsed: the
// building's share of fetchKline.
void BM_OkxKlineRowsToCandles(benchmark::State& state) {
  kw::bench::rowsToCandlesLoop(state, rig().body, [](const kw::Value& row) { return kw::okx::candleFromRow(row); });
}
BENCHMARK(BM_OkxKlineRowsToCandles)->Unit(benchmark::kMicrosecond);

// The HTTP share of fetchKline: the same request through HttpService, its
// answer's bytes alone as fetchKline takes them.
void BM_OkxKlineHttpRaw(benchmark::State& state) {
  Rig& r = rig();
  const QString url =
      r.imitation.http().url(u"/api/v5/market/history-candles?bar=1m&instId=BTC-USDT-SWAP&limit=1000").toString();
  kw::bench::httpGetLoop(state, *r.http, url, r.body.size(), kw::CallContext().withRawAnswer());
}
BENCHMARK(BM_OkxKlineHttpRaw)->Unit(benchmark::kMicrosecond);

// The candle reader fetchKline uses, alone on the same bytes.
void BM_OkxKlineBodyCandleReader(benchmark::State& state) {
  kw::bench::candleReaderLoop(state, rig().body, kw::okx::kCandleEnvelope, kRows);
}
BENCHMARK(BM_OkxKlineBodyCandleReader)->Unit(benchmark::kMicrosecond);

}  // namespace
