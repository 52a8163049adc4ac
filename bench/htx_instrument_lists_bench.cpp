// HTX's instrument lists at their real size, about 700 spot market symbols
// ("/v1/settings/common/market-symbols") and 250 USDT swap contracts
// ("/linear-swap-api/v1/swap_contract_info"): our JSON reader alone, the
// answer read and mapped to symbol-catalog rows, the mapping alone, and
// Boost.JSON's DOM parse of the same text (built and freed). The whole road
// aims at no more than twice Boost's parse.
#include "answer_body_loops.h"
#include "exchanges/htx/market/htx_instrument_lists.h"
#include "history_mapping_loops.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

namespace {

constexpr int kSpotRows = 700;
constexpr int kSwapRows = 250;

// Symbols in the form of HTX's "Get Market Symbols Setting" example, every
// twentieth suspended.
const QByteArray& spotBody() {
  static const QByteArray body = [] {
    QByteArray text = R"({"status":"ok","data":[)";
    for (int i = 0; i < kSpotRows; ++i) {
      if (i) text += ',';
      const QByteArray base = "coin" + QByteArray::number(i);
      const QByteArray quote = i % 5 == 0 ? "btc" : "usdt";
      text += R"({"symbol":")" + base + quote + R"(","state":")" + (i % 20 == 7 ? "suspend" : "online") +
              R"(","bc":")" + base + R"(","qc":")" + quote + R"(","pp":)" + QByteArray::number(2 + i % 6) +
              R"(,"ap":)" + QByteArray::number(i % 7) + R"(,"sp":"main","vp":8,"minoa":0.01,"maxoa":199.0515,)"
              R"("minov":5,"lominoa":0.01,"lomaxoa":199.0515,"lomaxba":199.0515,"lomaxsa":199.0515,)"
              R"("smminoa":0.01,"blmlt":1.1,"slmgt":0.9,"smmaxoa":199.0515,"bmmaxov":2500,"msormlt":0.1,)"
              R"("mbormlt":0.1,"maxov":2500,"at":"enabled","tags":"activities"})";
    }
    return text + R"(],"ts":"1641880897191","full":1})";
  }();
  return body;
}

// Contracts in the form of HTX's "[General] Query Contract Info" example.
const QByteArray& swapBody() {
  static const QByteArray body = [] {
    QByteArray text = R"({"status":"ok","data":[)";
    for (int i = 0; i < kSwapRows; ++i) {
      if (i) text += ',';
      const QByteArray base = "COIN" + QByteArray::number(i);
      text += R"({"symbol":")" + base + R"(","contract_code":")" + base + R"(-USDT","contract_size":0.001,)"
              R"("price_tick":0.1,"delivery_date":"","delivery_time":"","create_date":"20211202",)"
              R"("contract_status":)" + (i % 25 == 3 ? "3" : "1") +
              R"(,"settlement_date":"1638518400000","support_margin_mode":"all","business_type":"swap",)"
              R"("pair":")" + base + R"(-USDT","contract_type":"swap"})";
    }
    return text + R"(],"ts":1638517765776})";
  }();
  return body;
}

// The tree is handed over as the fetch hands it; the mapping alone gets a
// shared one, and so copies what it writes into.
kw::ValueList spotRows(kw::Value tree) {
  return kw::htx::spotSymbolRows(std::move(tree)).value_or(kw::ValueList());
}
kw::ValueList swapRows(kw::Value tree) {
  return kw::htx::swapContractRows(std::move(tree)).value_or(kw::ValueList());
}

void BM_HtxSpotSymbolsKwJsonParse(benchmark::State& state) {
  kw::bench::historyParseLoop(state, spotBody(), kSpotRows);
}
BENCHMARK(BM_HtxSpotSymbolsKwJsonParse)->Unit(benchmark::kMicrosecond);

void BM_HtxSpotSymbolsParseAndMap(benchmark::State& state) {
  kw::bench::historyWholeLoop(state, spotBody(), kSpotRows, spotRows);
}
BENCHMARK(BM_HtxSpotSymbolsParseAndMap)->Unit(benchmark::kMicrosecond);

void BM_HtxSpotSymbolsMapRows(benchmark::State& state) {
  kw::bench::historyMappingLoop(state, spotBody(), kSpotRows, spotRows);
}
BENCHMARK(BM_HtxSpotSymbolsMapRows)->Unit(benchmark::kMicrosecond);

void BM_HtxSpotSymbolsBoostJsonParse(benchmark::State& state) { kw::bench::boostDomLoop(state, spotBody()); }
BENCHMARK(BM_HtxSpotSymbolsBoostJsonParse)->Unit(benchmark::kMicrosecond);

void BM_HtxSwapContractsKwJsonParse(benchmark::State& state) {
  kw::bench::historyParseLoop(state, swapBody(), kSwapRows);
}
BENCHMARK(BM_HtxSwapContractsKwJsonParse)->Unit(benchmark::kMicrosecond);

void BM_HtxSwapContractsParseAndMap(benchmark::State& state) {
  kw::bench::historyWholeLoop(state, swapBody(), kSwapRows, swapRows);
}
BENCHMARK(BM_HtxSwapContractsParseAndMap)->Unit(benchmark::kMicrosecond);

void BM_HtxSwapContractsMapRows(benchmark::State& state) {
  kw::bench::historyMappingLoop(state, swapBody(), kSwapRows, swapRows);
}
BENCHMARK(BM_HtxSwapContractsMapRows)->Unit(benchmark::kMicrosecond);

void BM_HtxSwapContractsBoostJsonParse(benchmark::State& state) { kw::bench::boostDomLoop(state, swapBody()); }
BENCHMARK(BM_HtxSwapContractsBoostJsonParse)->Unit(benchmark::kMicrosecond);

}  // namespace
