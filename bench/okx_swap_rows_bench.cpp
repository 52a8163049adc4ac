// A 1,000-row OKX swap orders-history answer: our JSON reader, the mapping
// of its items to neutral swap order rows, and freeing those rows, each
// apart and as one road, beside Boost.JSON's DOM parse of the same body
// (built and freed). The mapping aims at no more than four times Boost's
// parse.
#include "answer_body_loops.h"
#include "exchanges/okx/futures/okx_swap_rows.h"
#include "history_mapping_loops.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

namespace {

constexpr int kRows = 1000;

// Items in the form of OKX's "Get order history (last 7 days)" example,
// every tenth with an attached take-profit and stop-loss.
const QByteArray& historyBody() {
  static const QByteArray body = [] {
    QByteArray text = R"({"code":"0","msg":"","data":[)";
    for (int i = 0; i < kRows; ++i) {
      if (i) text += ',';
      const QByteArray id = QByteArray::number(1752588852617379840LL + i);
      const QByteArray legs =
          i % 10 == 0 ? R"([{"attachAlgoClOrdId":"leg)" + id + R"(","tpTriggerPx":"72000","tpOrdPx":"-1","slTriggerPx":"58000","slOrdPx":"-1"}])"
                      : QByteArray("[]");
      text += R"({"accFillSz":"2","algoClOrdId":"","algoId":"","attachAlgoClOrdId":"","attachAlgoOrds":)" + legs +
              R"(,"avgPx":"65012.3","cTime":")" + QByteArray::number(1724733617998LL + i) +
              R"(","cancelSource":"","category":"normal","ccy":"","clOrdId":"kw)" + id +
              R"(","fee":"-0.0312","feeCcy":"USDT","fillPx":"65012.3","fillSz":"2","fillTime":"1724733618000",)"
              R"("instId":"BTC-USDT-SWAP","instType":"SWAP","lever":"10","ordId":")" + id +
              R"(","ordType":"limit","pnl":"0","posSide":"net","px":"65012.3","reduceOnly":"false",)"
              R"("side":")" + (i % 2 ? QByteArray("sell") : QByteArray("buy")) +
              R"(","slOrdPx":"","slTriggerPx":"","source":"","state":"filled","sz":"2","tag":"","tdMode":"cross",)"
              R"("tgtCcy":"","tpOrdPx":"","tpTriggerPx":"","tradeId":"785524470","uTime":"1724733618001"})";
    }
    return text + "]}";
  }();
  return body;
}

kw::ValueList mapAll(const kw::Value& tree) {
  kw::ValueList rows;
  const kw::Value& data = tree.get(QStringLiteral("data"));
  rows.reserve(data.size());
  for (const kw::Value& item : data.asList()) rows.push_back(kw::okx::mapFuturesOrder(item, false, false, true));
  return rows;
}

void BM_OkxSwapHistoryKwJsonParse(benchmark::State& state) { kw::bench::historyParseLoop(state, historyBody(), kRows); }
BENCHMARK(BM_OkxSwapHistoryKwJsonParse)->Unit(benchmark::kMicrosecond);

void BM_OkxSwapHistoryMapRows(benchmark::State& state) { kw::bench::historyMappingLoop(state, historyBody(), kRows, mapAll); }
BENCHMARK(BM_OkxSwapHistoryMapRows)->Unit(benchmark::kMicrosecond);

void BM_OkxSwapHistoryFreeRows(benchmark::State& state) { kw::bench::historyFreeingLoop(state, historyBody(), kRows, mapAll); }
BENCHMARK(BM_OkxSwapHistoryFreeRows)->Unit(benchmark::kMicrosecond);

void BM_OkxSwapHistoryParseMapAndFree(benchmark::State& state) { kw::bench::historyWholeLoop(state, historyBody(), kRows, mapAll); }
BENCHMARK(BM_OkxSwapHistoryParseMapAndFree)->Unit(benchmark::kMicrosecond);

void BM_OkxSwapHistoryBoostJsonParse(benchmark::State& state) { kw::bench::boostDomLoop(state, historyBody()); }
BENCHMARK(BM_OkxSwapHistoryBoostJsonParse)->Unit(benchmark::kMicrosecond);

}  // namespace
