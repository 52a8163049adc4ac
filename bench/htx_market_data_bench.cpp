// fetchKline of a 1,000-row HTX swap candle answer from the HTX imitation
// over loopback HTTP (request, decoding, candle building), beside Boost.JSON's
// DOM parse of the same body alone, and our JSON reader alone. The Binance
// candle path is measured the same way in the same run
// (binance_market_data_bench.cpp); the aim: HTX's fetch-to-DOM ratio at most
// 1.2 times Binance's.
#include "answer_body_loops.h"
#include "bench_application.h"
#include "exchanges/htx/htx_service.h"
#include "foundation/json_reader.h"
#include "foundation/service_registry.h"
#include "services/transport/http_service.h"
#include "support/htx/htx_imitation.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using kw::test::HtxImitation;
using kw::test::HttpAnswer;

constexpr int kRows = 1000;

// One answer of 1,000 rows, newest first with "id" in seconds, as HTX
// sends them; scripted once, so the imitation's own writing stays out.
QByteArray thousandRows() {
  QList<QByteArray> written;
  qint64 open = 1'700'000'000 - 60LL * kRows;
  for (int i = 0; i < kRows; ++i, open += 60) {
    const double base = 37'000 + (i % 97) * 1.25;
    const double amount = 100 + i % 13 * 0.731;
    written.prepend("{\"id\":" + QByteArray::number(open) + ",\"open\":" + QByteArray::number(base, 'f', 2) +
                    ",\"close\":" + QByteArray::number(base + 3.1, 'f', 2) + ",\"low\":" +
                    QByteArray::number(base - 9.75, 'f', 2) + ",\"high\":" + QByteArray::number(base + 12.5, 'f', 2) +
                    ",\"amount\":" + QByteArray::number(amount, 'f', 3) + ",\"vol\":" + QByteArray::number(i % 50 + 1) +
                    ",\"trade_turnover\":" + QByteArray::number(amount * base, 'f', 4) + ",\"count\":" +
                    QByteArray::number(i % 7 + 1) + "}");
  }
  return "{\"ch\":\"market.BTC-USDT.kline.1min\",\"status\":\"ok\",\"ts\":1700000000123,\"data\":[" +
         written.join(',') + "]}";
}

using Rig = kw::bench::ScriptedCandleAnswer<HtxImitation>;

Rig& rig() {
  static Rig shared(QStringLiteral("/linear-swap-ex/market/history/kline"), thousandRows());
  return shared;
}

void BM_HtxFetchKline1000(benchmark::State& state) {
  kw::bench::fetchKlineLoop<kw::HtxService>(state, kRows, rig().body.size());
}
BENCHMARK(BM_HtxFetchKline1000)->Unit(benchmark::kMicrosecond);

void BM_HtxKlineBodyBoostDom(benchmark::State& state) { kw::bench::boostDomLoop(state, rig().body); }
BENCHMARK(BM_HtxKlineBodyBoostDom)->Unit(benchmark::kMicrosecond);

// Our reader alone on the same bytes: the decoding's share of fetchKline.
void BM_HtxKlineBodyValueReader(benchmark::State& state) { kw::bench::valueReaderLoop(state, rig().body); }
BENCHMARK(BM_HtxKlineBodyValueReader)->Unit(benchmark::kMicrosecond);

// The candles built from the rows of an answer already parsed: the
// building's share of fetchKline.
void BM_HtxKlineRowsToCandles(benchmark::State& state) {
  kw::bench::rowsToCandlesLoop(state, rig().body, [](const kw::Value& row) { return kw::HtxService::mapKlineRow(row); });
}
BENCHMARK(BM_HtxKlineRowsToCandles)->Unit(benchmark::kMicrosecond);

}  // namespace
