// A 1,000-row Bitget futures orders-history answer mapped to the neutral
// order rows, beside Boost.JSON's DOM parse of the same body in the same
// run: the aim is the whole (parse, mapping, freeing) at most 4 times the
// DOM parse. Parse, mapping and freeing are also measured apart.
#include "answer_body_loops.h"
#include "exchanges/bitget/bit_get_service.h"
#include "exchanges/bitget/bitget_futures_rows.h"
#include "foundation/json_reader.h"

#include <benchmark/benchmark.h>

#include <boost/json/parse.hpp>

#include <optional>
#include <string>

namespace {

constexpr int kRows = 1000;

// The documented history row, its values varied per row.
QByteArray historyBody() {
  QByteArray rows;
  for (int i = 0; i < kRows; ++i) {
    if (i) rows += ',';
    const QByteArray n = QByteArray::number(i);
    const QByteArray price = QByteArray::number(37'000 + (i % 97) * 1.25, 'f', 2);
    rows += R"({"symbol":"BTCUSDT","size":"0.0)" + QByteArray::number(1 + i % 9) + R"(","orderId":"10803933665646)" + n +
            R"(","clientOid":"kw)" + n + R"(","baseVolume":"0.001","fee":"-0.0224","price":")" + price +
            R"(","priceAvg":")" + price + R"(","status":")" + (i % 3 ? "filled" : "canceled") +
            R"(","side":")" + (i % 2 ? "buy" : "sell") + R"(","force":"gtc","totalProfits":"0","posSide":"long",)"
            R"("marginCoin":"USDT","quoteVolume":"37.3","leverage":"20","marginMode":"crossed",)"
            R"("enterPointSource":"API","tradeSide":"open","posMode":"hedge_mode","orderType":"limit",)"
            R"("orderSource":"normal","presetStopSurplusPrice":"","presetStopLossPrice":"","reduceOnly":"NO",)"
            R"("cTime":"16958068)" + QByteArray::number(10000 + i) + R"(","uTime":"1695806875837"})";
  }
  return R"({"code":"00000","msg":"success","requestTime":1695806875837,"data":{"entrustedList":[)" + rows +
         R"(],"endId":"1"}})";
}

const QByteArray& body() {
  static const QByteArray bytes = historyBody();
  return bytes;
}

kw::ValueList mapRows(const kw::Value& answer) {
  kw::ValueList rows;
  const kw::ValueList records = kw::BitGetService::extractListFromResponse(answer);
  rows.reserve(records.size());
  for (const kw::Value& record : records) rows.push_back(kw::bitget::mapFuturesOrder(record, false, QStringLiteral("USDT-FUTURES")));
  return rows;
}

void BM_BitgetFuturesHistoryWhole(benchmark::State& state) {
  for (auto _ : state) {
    const kw::Value answer = kw::json::parse(body()).value;
    benchmark::DoNotOptimize(mapRows(answer));
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_BitgetFuturesHistoryWhole)->Unit(benchmark::kMicrosecond);

void BM_BitgetFuturesHistoryBoostDom(benchmark::State& state) { kw::bench::boostDomLoop(state, body()); }
BENCHMARK(BM_BitgetFuturesHistoryBoostDom)->Unit(benchmark::kMicrosecond);

void BM_BitgetFuturesHistoryParse(benchmark::State& state) {
  for (auto _ : state) {
    std::optional<kw::Value> answer = kw::json::parse(body()).value;
    benchmark::DoNotOptimize(answer);
    state.PauseTiming();
    answer.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BitgetFuturesHistoryParse)->Unit(benchmark::kMicrosecond);

void BM_BitgetFuturesHistoryMapping(benchmark::State& state) {
  const kw::Value answer = kw::json::parse(body()).value;
  for (auto _ : state) {
    std::optional<kw::ValueList> rows = mapRows(answer);
    benchmark::DoNotOptimize(rows);
    state.PauseTiming();
    rows.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BitgetFuturesHistoryMapping)->Unit(benchmark::kMicrosecond);

void BM_BitgetFuturesHistoryFreeing(benchmark::State& state) {
  const kw::Value answer = kw::json::parse(body()).value;
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<kw::ValueList> rows = mapRows(answer);
    std::optional<kw::Value> parsed = kw::json::parse(body()).value;
    state.ResumeTiming();
    rows.reset();
    parsed.reset();
  }
}
BENCHMARK(BM_BitgetFuturesHistoryFreeing)->Unit(benchmark::kMicrosecond);

}  // namespace
