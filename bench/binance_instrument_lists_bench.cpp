// Binance's instrument lists at their full size (spot about 3,000 symbols,
// USDⓈ-M about 600) from answer text to symbol-catalog rows: our JSON
// reader and the mapping as one road, beside Boost.JSON's DOM parse of the
// same text; the aim is the road at most twice the DOM parse. The reader
// and the mapping are also measured apart.
#include "answer_body_loops.h"
#include "exchanges/binance/market/binance_instrument_lists.h"
#include "history_mapping_loops.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

namespace {

constexpr int kSpotRows = 3000;
constexpr int kFuturesRows = 600;

const char* const kQuotes[] = {"USDT", "USDC", "FDUSD", "BTC", "ETH", "TRY", "EUR", "BNB"};

// A base asset name per row: AAA, AAB, ...
QByteArray baseOf(int i) {
  QByteArray name(3, 'A');
  for (int at = 2; at >= 0; --at, i /= 26) name[at] = char('A' + i % 26);
  return name;
}

QByteArray decimalText(int decimals) {
  if (decimals <= 0) return "1.00000000";
  QByteArray text = "0." + QByteArray(decimals - 1, '0') + '1';
  return text + QByteArray(8 - decimals, '0');
}

// One spot symbol with every field and filter the documented answer holds.
QByteArray spotSymbol(int i) {
  const QByteArray base = baseOf(i);
  const QByteArray quote = kQuotes[i % 8];
  const QByteArray tick = decimalText(2 + i % 6), step = decimalText(i % 7);
  const char* status = i % 17 == 0 ? "BREAK" : "TRADING";
  return R"({"symbol":")" + base + quote + R"(","status":")" + status + R"(","baseAsset":")" + base +
         R"(","baseAssetPrecision":8,"quoteAsset":")" + quote +
         R"(","quotePrecision":8,"quoteAssetPrecision":8,"baseCommissionPrecision":8,"quoteCommissionPrecision":8,)"
         R"("orderTypes":["LIMIT","LIMIT_MAKER","MARKET","STOP_LOSS","STOP_LOSS_LIMIT","TAKE_PROFIT","TAKE_PROFIT_LIMIT"],)"
         R"("icebergAllowed":true,"ocoAllowed":true,"otoAllowed":true,"quoteOrderQtyMarketAllowed":true,)"
         R"("allowTrailingStop":true,"cancelReplaceAllowed":true,"amendAllowed":true,"isSpotTradingAllowed":true,)"
         R"("isMarginTradingAllowed":false,"filters":[)"
         R"({"filterType":"PRICE_FILTER","minPrice":")" + tick + R"(","maxPrice":"1000000.00000000","tickSize":")" + tick +
         R"("},{"filterType":"LOT_SIZE","minQty":")" + step + R"(","maxQty":"9000000.00000000","stepSize":")" + step +
         R"("},{"filterType":"ICEBERG_PARTS","limit":10},)"
         R"({"filterType":"MARKET_LOT_SIZE","minQty":"0.00000000","maxQty":"84523.53645833","stepSize":"0.00000000"},)"
         R"({"filterType":"TRAILING_DELTA","minTrailingAboveDelta":10,"maxTrailingAboveDelta":2000,)"
         R"("minTrailingBelowDelta":10,"maxTrailingBelowDelta":2000},)"
         R"({"filterType":"PERCENT_PRICE_BY_SIDE","bidMultiplierUp":"5","bidMultiplierDown":"0.2",)"
         R"("askMultiplierUp":"5","askMultiplierDown":"0.2","avgPriceMins":5},)"
         R"({"filterType":"NOTIONAL","minNotional":"5.00000000","applyMinToMarket":true,)"
         R"("maxNotional":"9000000.00000000","applyMaxToMarket":false,"avgPriceMins":5},)"
         R"({"filterType":"MAX_NUM_ORDERS","maxNumOrders":200},{"filterType":"MAX_NUM_ALGO_ORDERS","maxNumAlgoOrders":5}],)"
         R"("permissions":[],"permissionSets":[],"defaultSelfTradePreventionMode":"EXPIRE_MAKER",)"
         R"("allowedSelfTradePreventionModes":["EXPIRE_TAKER","EXPIRE_MAKER","EXPIRE_BOTH"]})";
}

QByteArray futuresSymbol(int i) {
  const QByteArray base = baseOf(i);
  const QByteArray quote = i % 5 == 0 ? "USDC" : "USDT";
  const QByteArray tick = decimalText(1 + i % 6), step = decimalText(i % 4);
  const char* status = i % 23 == 0 ? "SETTLING" : "TRADING";
  return R"({"symbol":")" + base + quote + R"(","pair":")" + base + quote +
         R"(","contractType":"PERPETUAL","deliveryDate":4133404800000,"onboardDate":1569398400000,"status":")" +
         status + R"(","maintMarginPercent":"2.5000","requiredMarginPercent":"5.0000","baseAsset":")" + base +
         R"(","quoteAsset":")" + quote + R"(","marginAsset":")" + quote +
         R"(","pricePrecision":2,"quantityPrecision":3,"baseAssetPrecision":8,"quotePrecision":8,)"
         R"("underlyingType":"COIN","underlyingSubType":["PoW"],"triggerProtect":"0.0500","liquidationFee":"0.012500",)"
         R"("marketTakeBound":"0.05","maxMoveOrderLimit":10000,"filters":[)"
         R"({"filterType":"PRICE_FILTER","maxPrice":"4529764","minPrice":"556.80","tickSize":")" + tick +
         R"("},{"filterType":"LOT_SIZE","maxQty":"1000","minQty":")" + step + R"(","stepSize":")" + step +
         R"("},{"filterType":"MARKET_LOT_SIZE","maxQty":"120","minQty":")" + step + R"(","stepSize":")" + step +
         R"("},{"filterType":"MAX_NUM_ORDERS","limit":200},{"filterType":"MAX_NUM_ALGO_ORDERS","limit":10},)"
         R"({"filterType":"MIN_NOTIONAL","notional":"5"},)"
         R"({"filterType":"PERCENT_PRICE","multiplierUp":"1.0500","multiplierDown":"0.9500","multiplierDecimal":"4"}],)"
         R"("orderTypes":["LIMIT","MARKET","STOP","STOP_MARKET","TAKE_PROFIT","TAKE_PROFIT_MARKET","TRAILING_STOP_MARKET"],)"
         R"("timeInForce":["GTC","IOC","FOK","GTX","GTD"],"permissionSets":["GRID","COPY"]})";
}

template <class Symbol>
QByteArray answerOf(const QByteArray& head, int rows, Symbol symbol) {
  QByteArray out = head + R"("symbols":[)";
  for (int i = 0; i < rows; ++i) {
    if (i) out += ',';
    out += symbol(i);
  }
  return out + "]}";
}

const QByteArray& spotBody() {
  static const QByteArray bytes = answerOf(
      R"({"timezone":"UTC","serverTime":1565246363776,"rateLimits":[{"rateLimitType":"REQUEST_WEIGHT",)"
      R"("interval":"MINUTE","intervalNum":1,"limit":6000}],"exchangeFilters":[],)",
      kSpotRows, spotSymbol);
  return bytes;
}

const QByteArray& futuresBody() {
  static const QByteArray bytes = answerOf(
      R"({"exchangeFilters":[],"futuresType":"U_MARGINED","rateLimits":[{"interval":"MINUTE","intervalNum":1,)"
      R"("limit":2400,"rateLimitType":"REQUEST_WEIGHT"}],"serverTime":1565613908500,)"
      R"("assets":[{"asset":"USDT","marginAvailable":true,"autoAssetExchange":"-10000"}],)",
      kFuturesRows, futuresSymbol);
  return bytes;
}

// The answer is handed over whole, as the fetch hands it; the mapping alone
// works on a copy of a tree parsed once, so it also copies what it writes.
kw::ValueList spotRows(kw::Value answer) {
  return kw::binance::spotInstrumentRows(std::move(answer)).value_or(kw::ValueList());
}
kw::ValueList futuresRows(kw::Value answer) {
  return kw::binance::futuresInstrumentRows(std::move(answer)).value_or(kw::ValueList());
}

void BM_BinanceSpotInstrumentsWhole(benchmark::State& state) {
  kw::bench::historyWholeLoop(state, spotBody(), kSpotRows, spotRows);
}
BENCHMARK(BM_BinanceSpotInstrumentsWhole)->Unit(benchmark::kMillisecond);

void BM_BinanceSpotInstrumentsBoostDom(benchmark::State& state) { kw::bench::boostDomLoop(state, spotBody()); }
BENCHMARK(BM_BinanceSpotInstrumentsBoostDom)->Unit(benchmark::kMillisecond);

void BM_BinanceSpotInstrumentsParse(benchmark::State& state) {
  kw::bench::historyParseLoop(state, spotBody(), kSpotRows);
}
BENCHMARK(BM_BinanceSpotInstrumentsParse)->Unit(benchmark::kMillisecond);

void BM_BinanceSpotInstrumentsMapping(benchmark::State& state) {
  kw::bench::historyMappingLoop(state, spotBody(), kSpotRows, spotRows);
}
BENCHMARK(BM_BinanceSpotInstrumentsMapping)->Unit(benchmark::kMillisecond);

void BM_BinanceFuturesInstrumentsWhole(benchmark::State& state) {
  kw::bench::historyWholeLoop(state, futuresBody(), kFuturesRows, futuresRows);
}
BENCHMARK(BM_BinanceFuturesInstrumentsWhole)->Unit(benchmark::kMillisecond);

void BM_BinanceFuturesInstrumentsBoostDom(benchmark::State& state) { kw::bench::boostDomLoop(state, futuresBody()); }
BENCHMARK(BM_BinanceFuturesInstrumentsBoostDom)->Unit(benchmark::kMillisecond);

void BM_BinanceFuturesInstrumentsParse(benchmark::State& state) {
  kw::bench::historyParseLoop(state, futuresBody(), kFuturesRows);
}
BENCHMARK(BM_BinanceFuturesInstrumentsParse)->Unit(benchmark::kMillisecond);

void BM_BinanceFuturesInstrumentsMapping(benchmark::State& state) {
  kw::bench::historyMappingLoop(state, futuresBody(), kFuturesRows, futuresRows);
}
BENCHMARK(BM_BinanceFuturesInstrumentsMapping)->Unit(benchmark::kMillisecond);

}  // namespace
