// A 1,000-row OKX swap orders-history answer: our JSON reader, the mapping
// of its items to neutral swap order rows, and freeing those rows, each
// apart and as one road, beside Boost.JSON's DOM parse of the same body
// (built and freed). The mapping aims at no more than four times Boost's
// parse.
#include "exchanges/okx/okx_swap_rows.h"
#include "foundation/json_reader.h"

#include <benchmark/benchmark.h>

#include <boost/json/parse.hpp>

#include <QByteArray>

#include <string>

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

void label(benchmark::State& state) {
  state.SetLabel(std::to_string(kRows) + " rows, " + std::to_string(historyBody().size()) + " B");
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_OkxSwapHistoryKwJsonParse(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kw::json::parse(historyBody()));
  label(state);
}
BENCHMARK(BM_OkxSwapHistoryKwJsonParse);

void BM_OkxSwapHistoryMapRows(benchmark::State& state) {
  const kw::Value tree = kw::json::parse(historyBody()).value;
  if (mapAll(tree).size() != kRows) state.SkipWithError("not every item mapped");
  for (auto _ : state) {
    kw::ValueList rows = mapAll(tree);
    benchmark::DoNotOptimize(rows.data());
    state.PauseTiming();
    rows = {};
    state.ResumeTiming();
  }
  label(state);
}
BENCHMARK(BM_OkxSwapHistoryMapRows);

void BM_OkxSwapHistoryFreeRows(benchmark::State& state) {
  const kw::Value tree = kw::json::parse(historyBody()).value;
  for (auto _ : state) {
    state.PauseTiming();
    kw::ValueList rows = mapAll(tree);
    state.ResumeTiming();
    rows = {};
    benchmark::DoNotOptimize(rows.data());
  }
  label(state);
}
BENCHMARK(BM_OkxSwapHistoryFreeRows);

// The whole road of a fetch: the body read, its items mapped, all freed.
void BM_OkxSwapHistoryParseMapAndFree(benchmark::State& state) {
  for (auto _ : state) {
    kw::ValueList rows = mapAll(kw::json::parse(historyBody()).value);
    benchmark::DoNotOptimize(rows.data());
  }
  label(state);
}
BENCHMARK(BM_OkxSwapHistoryParseMapAndFree);

void BM_OkxSwapHistoryBoostJsonParse(benchmark::State& state) {
  const QByteArray& body = historyBody();
  const boost::json::string_view view(body.constData(), static_cast<std::size_t>(body.size()));
  for (auto _ : state) benchmark::DoNotOptimize(boost::json::parse(view));
  label(state);
}
BENCHMARK(BM_OkxSwapHistoryBoostJsonParse);

}  // namespace
