// Bitget's instrument lists at full size (800 spot symbols, 500 USDT
// futures contracts, in the documented answer forms) mapped from answer
// text to catalog rows (our JSON reader, then the mapping), beside
// Boost.JSON's DOM parse of the same text: the aim is at most 2 times the
// DOM parse. The reader alone and the mapping alone show where the time
// goes.
#include "answer_body_loops.h"
#include "exchanges/bitget/market/bitget_instrument_lists.h"
#include "foundation/json_reader.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

namespace {

constexpr int kSpotRows = 800;
constexpr int kContractRows = 500;

QByteArray envelope(const QByteArray& rows) {
  return R"({"code":"00000","msg":"success","requestTime":1695808949356,"data":[)" + rows + "]}";
}

QByteArray n(qint64 v) { return QByteArray::number(v); }

// A coin name per row: "C0".."C799", with BTC and ETH first.
QByteArray coin(int i) { return i == 0 ? QByteArray("BTC") : i == 1 ? QByteArray("ETH") : "C" + n(i); }

const QByteArray& spotBody() {
  static const QByteArray body = [] {
    static const char* const statuses[] = {"online", "online", "online", "online", "online", "online", "gray", "halt"};
    QByteArray rows;
    for (int i = 0; i < kSpotRows; ++i) {
      const int pricePlace = 2 + i % 7, quantityPlace = i % 9;
      if (i) rows += ',';
      rows += R"({"symbol":")" + coin(i) + R"(USDT","baseCoin":")" + coin(i) +
              R"(","quoteCoin":"USDT","minTradeAmount":"0","maxTradeAmount":"10000000000","takerFeeRate":"0.001",)"
              R"("makerFeeRate":"0.001","pricePrecision":")" + n(pricePlace) + R"(","quantityPrecision":")" +
              n(quantityPlace) + R"(","quotePrecision":")" + n(pricePlace + quantityPlace) +
              R"(","minTradeUSDT":"1","status":")" + statuses[i % 8] +
              R"(","buyLimitPriceRatio":"0.05","sellLimitPriceRatio":"0.05","orderQuantity":"200","areaSymbol":"no",)"
              R"("offTime":"","openTime":"1532454360000"})";
    }
    return envelope(rows);
  }();
  return body;
}

const QByteArray& contractsBody() {
  static const QByteArray body = [] {
    static const char* const statuses[] = {"normal", "normal", "normal", "normal", "normal", "limit_open", "maintain"};
    QByteArray rows;
    for (int i = 0; i < kContractRows; ++i) {
      const int volumePlace = i % 5;
      QByteArray step = volumePlace ? "0." + QByteArray(volumePlace - 1, '0') + "1" : QByteArray("1");
      if (i) rows += ',';
      rows += R"({"symbol":")" + coin(i) + R"(USDT","baseCoin":")" + coin(i) +
              R"(","quoteCoin":"USDT","buyLimitPriceRatio":"0.05","sellLimitPriceRatio":"0.05",)"
              R"("feeRateUpRatio":"0.005","makerFeeRate":"0.0002","takerFeeRate":"0.0006","openCostUpRatio":"0.01",)"
              R"("supportMarginCoins":["USDT"],"minTradeNum":")" + step + R"(","priceEndStep":")" +
              (i % 4 == 3 ? "5" : "1") + R"(","volumePlace":")" + n(volumePlace) + R"(","pricePlace":")" +
              n(1 + i % 6) + R"(","sizeMultiplier":")" + step +
              R"(","symbolType":"perpetual","minTradeUSDT":"5","maxSymbolOrderNum":"999999",)"
              R"("maxProductOrderNum":"999999","maxPositionNum":"150","symbolStatus":")" + statuses[i % 7] +
              R"(","offTime":"-1","limitOpenTime":"-1","deliveryTime":"","deliveryStartTime":"","launchTime":"",)"
              R"("fundInterval":"8","minLever":"1","maxLever":")" + n(i % 3 ? 50 : 125) +
              R"(","posLimit":"0.05","maintainTime":"","maxMarketOrderQty":"220","maxOrderQty":"1200"})";
    }
    return envelope(rows);
  }();
  return body;
}

template <class Map>
void textToRowsLoop(benchmark::State& state, const QByteArray& body, int rows, Map map) {
  for (auto _ : state) {
    const std::optional<kw::ValueList> mapped = map(kw::json::parse(body).value);
    if (!mapped || mapped->size() != size_t(rows)) {
      state.SkipWithError("not every instrument became a row");
      return;
    }
    benchmark::DoNotOptimize(mapped->data());
  }
  state.SetBytesProcessed(state.iterations() * qint64(body.size()));
  state.SetItemsProcessed(state.iterations() * rows);
}

// The mapping alone: each round maps a tree parsed before its clock runs.
template <class Map>
void treeToRowsLoop(benchmark::State& state, const QByteArray& body, Map map) {
  for (auto _ : state) {
    state.PauseTiming();
    kw::Value tree = kw::json::parse(body).value;
    state.ResumeTiming();
    benchmark::DoNotOptimize(map(std::move(tree)));
  }
}

const auto spotMap = [](kw::Value tree) { return kw::bitget::spotSymbolRows(std::move(tree)); };
const auto contractMap = [](kw::Value tree) {
  return kw::bitget::contractRows(std::move(tree), QStringLiteral("USDT-FUTURES"));
};

void BM_BitgetSpotSymbols800TextToRows(benchmark::State& state) {
  textToRowsLoop(state, spotBody(), kSpotRows, spotMap);
}
BENCHMARK(BM_BitgetSpotSymbols800TextToRows)->Unit(benchmark::kMicrosecond);

void BM_BitgetSpotSymbols800BoostDom(benchmark::State& state) { kw::bench::boostDomLoop(state, spotBody()); }
BENCHMARK(BM_BitgetSpotSymbols800BoostDom)->Unit(benchmark::kMicrosecond);

void BM_BitgetSpotSymbols800ValueReader(benchmark::State& state) { kw::bench::valueReaderLoop(state, spotBody()); }
BENCHMARK(BM_BitgetSpotSymbols800ValueReader)->Unit(benchmark::kMicrosecond);

void BM_BitgetSpotSymbols800Mapping(benchmark::State& state) { treeToRowsLoop(state, spotBody(), spotMap); }
BENCHMARK(BM_BitgetSpotSymbols800Mapping)->Unit(benchmark::kMicrosecond);

void BM_BitgetContracts500TextToRows(benchmark::State& state) {
  textToRowsLoop(state, contractsBody(), kContractRows, contractMap);
}
BENCHMARK(BM_BitgetContracts500TextToRows)->Unit(benchmark::kMicrosecond);

void BM_BitgetContracts500BoostDom(benchmark::State& state) { kw::bench::boostDomLoop(state, contractsBody()); }
BENCHMARK(BM_BitgetContracts500BoostDom)->Unit(benchmark::kMicrosecond);

void BM_BitgetContracts500ValueReader(benchmark::State& state) { kw::bench::valueReaderLoop(state, contractsBody()); }
BENCHMARK(BM_BitgetContracts500ValueReader)->Unit(benchmark::kMicrosecond);

void BM_BitgetContracts500Mapping(benchmark::State& state) { treeToRowsLoop(state, contractsBody(), contractMap); }
BENCHMARK(BM_BitgetContracts500Mapping)->Unit(benchmark::kMicrosecond);

}  // namespace
