#include "exchanges/bybit/market/bybit_market_rules.h"

#include "foundation/json_reader.h"
#include "foundation/json_writer.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

Value parsed(const char* json) { return json::parseText(QString::fromUtf8(json)).value; }

TEST(BybitMarketRulesTest, IntervalsHaveBybitCodesAndTheRestNone) {
  const struct {
    const char* interval;
    std::optional<QString> code;
  } cases[] = {
      {"1m", "1"},           {"3m", "3"},          {"5m", "5"},        {"15m", "15"}, {"30m", "30"},
      {"1h", "60"},          {"2h", "120"},        {"4h", "240"},      {"6h", "360"}, {"12h", "720"},
      {"1d", "D"},           {"3d", std::nullopt},        {"1w", "W"},        {"1M", "M"},   {"8h", std::nullopt},
      {"45m", std::nullopt}, {"1D", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(bybit::intervalCode(c.interval), c.code) << c.interval;
}

TEST(BybitMarketRulesTest, TheCategoryFollowsMarketTypeThenContractThenSymbol) {
  const struct {
    const char* contract;
    const char* symbol;
    const char* marketType;
    const char* category;
  } cases[] = {
      {"USDT", "BTCUSDT", "Futures", "linear"},    {"COIN", "BTCUSD", "Futures", "inverse"},
      {"", "BTCUSD", "Futures", "inverse"},        {"USDC", "BTCUSD", "Futures", "linear"},
      {" coin ", "BTCUSDT", "Futures", "inverse"}, {"", "ETHPERP", "Futures", "linear"},
      {"COIN", "BTCUSD", "Spot", "spot"},          {"", " btcusd ", "Futures", "inverse"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(bybit::klineCategory(c.contract, c.symbol, c.marketType), c.category) << c.contract << " " << c.symbol;
}

TEST(BybitMarketRulesTest, TickerRowsTakeModePercentAndTheFallbackKeys) {
  const struct {
    const char* raw;
    const char* category;
    const char* row;
  } cases[] = {
      {R"({"symbol":" btcusdt ","lastPrice":"110","price24hPcnt":"0.0123","highPrice24h":"111","lowPrice24h":"90",
           "volume24h":"5","turnover24h":"500"})",
       "spot",
       R"({"symbol":"BTCUSDT","mode":"","priceChangePercent":1.23,"highPrice":111.0,"lowPrice":90.0,"volume":5.0,"quoteVolume":500.0,"lastPrice":110.0})"},
      {R"({"symbol":"ETHPERP","lastPrice":"110","price24hPcnt":"0","prevPrice24h":"100","volume":"7","quoteVolume":"70"})",
       "linear",
       R"({"symbol":"ETHPERP","mode":"","priceChangePercent":10.0,"highPrice":0.0,"lowPrice":0.0,"volume":7.0,"quoteVolume":70.0,"lastPrice":110.0})"},
      {R"({"symbol":"BTCUSD","lastPrice":"","price24hPcnt":"","prevPrice24h":"0"})", "inverse",
       R"({"symbol":"BTCUSD","mode":"COIN","priceChangePercent":0.0,"highPrice":0.0,"lowPrice":0.0,"volume":0.0,"quoteVolume":0.0,"lastPrice":0.0})"},
      {R"({"symbol":"BTCUSDC","highPrice":"3","lowPrice":"1"})", "linear",
       R"({"symbol":"BTCUSDC","mode":"USDC","priceChangePercent":0.0,"highPrice":3.0,"lowPrice":1.0,"volume":0.0,"quoteVolume":0.0,"lastPrice":0.0})"},
  };
  for (const auto& c : cases) {
    const std::optional<Value> row = bybit::normalizeTicker(parsed(c.raw), c.category);
    ASSERT_TRUE(row) << c.raw;
    EXPECT_EQ(json::writeText(*row), QString::fromUtf8(c.row));
  }
  EXPECT_FALSE(bybit::normalizeTicker(parsed(R"({"symbol":"  ","lastPrice":"1"})"), "spot"));
  EXPECT_FALSE(bybit::normalizeTicker(parsed(R"({"lastPrice":"1"})"), "spot"));
}

TEST(BybitMarketRulesTest, CommonFramesBecomeBybitFramesAndOthersPassUnchanged) {
  const struct {
    const char* frame;
    const char* sent;
  } cases[] = {
      {R"({"method":"SUBSCRIBE","params":["kline.60.BTCUSDT"],"id":"7"})",
       R"({"op":"subscribe","args":["kline.60.BTCUSDT"],"req_id":"7"})"},
      {R"({"method":" unsubscribe ","params":["publicTrade.BTCUSDT","kline.1.BTCUSDT"],"id":8,"extra":1})",
       R"({"op":"unsubscribe","args":["publicTrade.BTCUSDT","kline.1.BTCUSDT"],"req_id":"8"})"},
      {R"({"method":"SUBSCRIBE","params":["orderbook.50.BTCUSDT"]})",
       R"({"op":"subscribe","args":["orderbook.50.BTCUSDT"]})"},
      {R"({"method":"LIST","params":["x"],"id":null})", R"({"op":"subscribe","args":["x"]})"},
      {R"({"op":"subscribe","args":["tickers.BTCUSDT"]})", R"({"op":"subscribe","args":["tickers.BTCUSDT"]})"},
      {R"({"method":"SUBSCRIBE","params":[],"id":"9"})", R"({"method":"SUBSCRIBE","params":[],"id":"9"})"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(json::writeText(bybit::toBybitFrame(parsed(c.frame))), QString::fromUtf8(c.sent));
}

TEST(BybitMarketRulesTest, TickerBatchesAndTheCoinMarginedChartList) {
  EXPECT_EQ(bybit::tickerBatchSize("ByBit_market"), 10);
  EXPECT_EQ(bybit::tickerBatchSize("ByBit_futures_usdt"), 50);
  const auto list = [](std::initializer_list<const char*> modes) {
    std::vector<Value> out;
    for (const char* mode : modes) out.push_back(Value::object({{"symbol", "BTCUSD"}, {"mode", mode}}));
    return out;
  };
  EXPECT_TRUE(bybit::isCoinMarginedChartList(list({"COIN", " coin "})));
  EXPECT_FALSE(bybit::isCoinMarginedChartList(list({"COIN", "USDT", "COIN"})));
  EXPECT_FALSE(bybit::isCoinMarginedChartList({}));
}

TEST(BybitMarketRulesTest, CandleRowsNeedSixEntriesAndAPositiveOpenTime) {
  const struct {
    const char* row;
    std::optional<KLineEntity> candle;
  } cases[] = {
      {R"(["1670608800000","17071","17073","17027","17055.5","268611","15.7"])",
       KLineEntity{17071, 17073, 17027, 17055.5, 268611, 1'670'608'800'000}},
      {R"([1670608800000,1,2,0.5,"x",3])", KLineEntity{1, 2, 0.5, 0, 3, 1'670'608'800'000}},
      {R"(["1670608800000","1","2","0.5","1.5"])", std::nullopt},
      {R"(["0","1","2","0.5","1.5","3"])", std::nullopt},
      {R"({"start":1})", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(bybit::candleFromRow(parsed(c.row)), c.candle) << c.row;
}

TEST(BybitMarketRulesTest, SymbolsAreUpperCasedWithoutBlanksOrRepeats) {
  EXPECT_EQ(bybit::uniqueSymbols({" btcusdt", "ETHUSDT", "", "BTCUSDT ", "  "}), (QStringList{"BTCUSDT", "ETHUSDT"}));
}

}  // namespace
}  // namespace kw
