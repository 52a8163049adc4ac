#include "exchanges/okx/market/okx_market_values.h"

#include "foundation/json_reader.h"
#include "foundation/json_writer.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

Value parsed(const char* json) { return json::parseText(QString::fromUtf8(json)).value; }

TEST(OkxMarketValuesTest, InstrumentIdsOfSymbols) {
  const struct {
    const char* symbol;
    const char* kind;
    const char* id;
  } cases[] = {
      {"  btcusdt ", "Spot", "BTC-USDT"},   {"btcusdt", "Futures", "BTC-USDT-SWAP"},
      {"BTCUSD", "Futures", "BTC-USD-SWAP"}, {"ETHBTC", "Spot", "ETH-BTC"},
      {"BTCFDUSD", "Spot", "BTC-FDUSD"},     {"BTC-USDT", "Futures", "BTC-USDT-SWAP"},
      {"BTC-USDT-SWAP", "Futures", "BTC-USDT-SWAP"}, {"btc-usdt", "Spot", "BTC-USDT"},
      {"USDT", "Spot", "USDT"},              {"ABCXYZ", "Futures", "ABCXYZ"},
      {"", "Spot", ""},                      {"   ", "Futures", ""},
      {"BTCOKB", "Spot", "BTC-OKB"},         {"OKBUSDT", "Spot", "OKB-USDT"},
      {"SOLUSDC", "Futures", "SOL-USDC-SWAP"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(okx::resolveMarketInstId(QString::fromLatin1(c.symbol), QString::fromLatin1(c.kind)),
              QString::fromLatin1(c.id))
        << c.symbol << " " << c.kind;
  }
}

TEST(OkxMarketValuesTest, BarsOfIntervals) {
  const struct {
    const char* interval;
    std::optional<QString> bar;
  } cases[] = {{"1m", "1m"},   {"15m", "15m"}, {"1h", "1H"},  {"4h", "4H"},    {"12h", "12H"}, {"1d", "1D"},
               {"3d", "3D"},   {"1w", "1W"},   {"1M", "1M"},  {"8h", std::nullopt}, {"1H", std::nullopt},
               {"", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(okx::barOf(QString::fromLatin1(c.interval)), c.bar) << c.interval;
}

TEST(OkxMarketValuesTest, TickersNormalise) {
  const struct {
    const char* raw;
    const char* instType;
    std::optional<const char*> json;
  } cases[] = {
      {R"({"instId":"btc-usdt-swap","last":"150","open24h":"100","high24h":"120","low24h":"90","vol24h":"5",)"
       R"("volCcy24h":"550"})",
       "SWAP",
       R"({"symbol":"BTCUSDT","mode":"USDT","priceChangePercent":50.0,"highPrice":120.0,"lowPrice":90.0,)"
       R"("volume":5.0,"quoteVolume":550.0,"lastPrice":150.0})"},
      {R"({"instId":"BTC-USDC-SWAP","last":1,"open24h":"0"})", "SWAP",
       R"({"symbol":"BTCUSDC","mode":"USDC","priceChangePercent":0.0,"highPrice":0.0,"lowPrice":0.0,)"
       R"("volume":0.0,"quoteVolume":0.0,"lastPrice":1.0})"},
      {R"({"instId":"BTC-USD-SWAP","last":"n/a","open24h":"2"})", "SWAP",
       R"({"symbol":"BTCUSD","mode":"COIN","priceChangePercent":-100.0,"highPrice":0.0,"lowPrice":0.0,)"
       R"("volume":0.0,"quoteVolume":0.0,"lastPrice":0.0})"},
      {R"({"instId":"ETH-USDT","last":"2","open24h":null})", "SPOT",
       R"({"symbol":"ETHUSDT","mode":"","priceChangePercent":0.0,"highPrice":0.0,"lowPrice":0.0,)"
       R"("volume":0.0,"quoteVolume":0.0,"lastPrice":2.0})"},
      {R"({"instId":"  ","last":"2"})", "SPOT", std::nullopt},
      {R"({"instId":"-SWAP"})", "SWAP", std::nullopt},
      {R"({"last":"2"})", "SPOT", std::nullopt},
      {R"(["BTC-USDT"])", "SPOT", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<Value> ticker = okx::normalizeTicker(parsed(c.raw), QString::fromLatin1(c.instType));
    ASSERT_EQ(ticker.has_value(), c.json.has_value()) << c.raw;
    if (ticker) {
      EXPECT_EQ(json::writeText(*ticker), QString::fromLatin1(*c.json)) << c.raw;
    }
  }
}

TEST(OkxMarketValuesTest, CandleRows) {
  const struct {
    const char* row;
    std::optional<KLineEntity> candle;
  } cases[] = {
      {R"(["1597026383085","8533.02","8553.74","8527.17","8548.26","45247","529.5","5.4","0"])",
       KLineEntity{8533.02, 8553.74, 8527.17, 8548.26, 45247, 1597026383085}},
      {R"([1597026383085.7,1,2,0.5,1.5,3])", KLineEntity{1, 2, 0.5, 1.5, 3, 1597026383085}},
      {R"(["1597026383085","x",null,{},"1","2"])", KLineEntity{0, 0, 0, 1, 2, 1597026383085}},
      {R"(["1597026383085","1","2","0.5","1.5"])", std::nullopt},
      {R"(["0","1","2","0.5","1.5","3"])", std::nullopt},
      {R"(["soon","1","2","0.5","1.5","3"])", std::nullopt},
      {R"({"ts":"1597026383085"})", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(okx::candleFromRow(parsed(c.row)), c.candle) << c.row;
}

}  // namespace
}  // namespace kw
