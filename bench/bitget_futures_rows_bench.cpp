// A 1,000-row Bitget futures orders-history answer mapped to the neutral
// order rows, beside Boost.JSON's DOM parse of the same body in the same
// run: the aim is the whole (parse, mapping, freeing) at most 4 times the
// DOM parse. Parse, mapping and freeing are also measured apart.
#include "answer_body_loops.h"
#include "exchanges/bitget/bitget_service.h"
#include "exchanges/bitget/futures/bitget_futures_rows.h"
#include "history_mapping_loops.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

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

void BM_BitgetFuturesHistoryParse(benchmark::State& state) { kw::bench::historyParseLoop(state, body(), kRows); }
BENCHMARK(BM_BitgetFuturesHistoryParse)->Unit(benchmark::kMicrosecond);

void BM_BitgetFuturesHistoryMapping(benchmark::State& state) { kw::bench::historyMappingLoop(state, body(), kRows, mapRows); }
BENCHMARK(BM_BitgetFuturesHistoryMapping)->Unit(benchmark::kMicrosecond);

void BM_BitgetFuturesHistoryFreeing(benchmark::State& state) { kw::bench::historyFreeingLoop(state, body(), kRows, mapRows); }
BENCHMARK(BM_BitgetFuturesHistoryFreeing)->Unit(benchmark::kMicrosecond);

void BM_BitgetFuturesHistoryWhole(benchmark::State& state) { kw::bench::historyWholeLoop(state, body(), kRows, mapRows); }
BENCHMARK(BM_BitgetFuturesHistoryWhole)->Unit(benchmark::kMicrosecond);

void BM_BitgetFuturesHistoryBoostDom(benchmark::State& state) { kw::bench::boostDomLoop(state, body()); }
BENCHMARK(BM_BitgetFuturesHistoryBoostDom)->Unit(benchmark::kMicrosecond);

}  // namespace
