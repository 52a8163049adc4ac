#include "exchanges/htx/htx_service.h"
#include "exchanges/htx/market/htx_market_values.h"
#include "foundation/json_reader.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

Value jsonValue(const char* text) { return json::parseText(QString::fromUtf8(text)).value; }

TEST(HtxSymbolFormsTest, PeriodsAreExactAndCaseSensitive) {
  struct Case {
    const char* interval;
    std::optional<const char*> period;
  };
  const Case cases[] = {{"1m", "1min"},  {"1M", "1mon"},   {"1h", "60min"},     {"2h", std::nullopt},
                        {"12h", std::nullopt}, {"3d", std::nullopt}, {"1w", "1week"},     {"2w", std::nullopt},
                        {"1H", std::nullopt}, {"8h", std::nullopt}, {"", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interval);
    const std::optional<QString> period = htx::resolvePeriod(QString::fromLatin1(c.interval));
    EXPECT_EQ(period, c.period ? std::optional<QString>(QString::fromLatin1(*c.period)) : std::nullopt);
  }
}

TEST(HtxSymbolFormsTest, ContractCodesAndSocketSymbols) {
  struct Case {
    const char* symbol;
    bool isUsdt;
    const char* code;
  };
  const Case cases[] = {
      {"BTCUSDT", true, "BTC-USDT"}, {" btcusdt ", false, "BTC-USDT"}, {"ethusdc", true, "ETH-USDC"},
      {"BTC-USD", false, "BTC-USD"}, {"BTCUSD", false, "BTC-USD"},     {"BTCUSD", true, "BTCUSD"},
      {"US", false, "US"},              {"", false, ""},
      {"BTCEUR", false, "BTCEUR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.symbol) + (c.isUsdt ? " usdt" : " coin"));
    EXPECT_EQ(htx::resolveContractCode(QString::fromLatin1(c.symbol), c.isUsdt), QString::fromLatin1(c.code));
  }
  EXPECT_EQ(htx::resolveWsSymbol(QStringLiteral("btcusdt"), true), QStringLiteral("BTC-USDT"));
  EXPECT_EQ(htx::resolveWsSymbol(QStringLiteral("ethusd"), true), QStringLiteral("ETH-USD"));
  EXPECT_EQ(htx::resolveWsSymbol(QStringLiteral("BTC-USDT-SWAP"), false), QStringLiteral("btcusdt"));
  EXPECT_TRUE(htx::isUsdtRequest(QStringLiteral("usdc"), QStringLiteral("BTCUSD")));
  EXPECT_TRUE(htx::isUsdtRequest(QString(), QStringLiteral("btcusdt")));
  EXPECT_FALSE(htx::isUsdtRequest(QStringLiteral("COIN"), QStringLiteral("BTCUSD")));
  EXPECT_EQ(htx::resolveTickerMode(QStringLiteral("BTC-USD"), false), QStringLiteral("COIN"));
  EXPECT_EQ(htx::resolveTickerMode(QStringLiteral("BTC-USD"), true), QStringLiteral("USDT"));
  EXPECT_EQ(htx::resolveTickerMode(QStringLiteral("eth-usdc"), false), QStringLiteral("USDC"));
}

TEST(HtxRowsTest, CandleRows) {
  struct Case {
    const char* row;
    std::optional<KLineEntity> candle;
  };
  const Case cases[] = {
      {R"({"id":1700000040,"open":1,"high":2,"low":0.5,"close":1.5,"amount":3,"vol":4})",
       KLineEntity{1, 2, 0.5, 1.5, 3, 1'700'000'040'000}},
      {R"({"id":1700000040000,"open":"1","high":"2","low":"0.5","close":"1.5","vol":"4"})",
       KLineEntity{1, 2, 0.5, 1.5, 4, 1'700'000'040'000}},
      {R"({"ts":"1700000040","open":"x"})", KLineEntity{0, 0, 0, 0, 0, 1'700'000'040'000}},
      {R"({"timestamp":1700000040.9,"close":2})", KLineEntity{0, 0, 0, 2, 0, 1'700'000'040'000}},
      // Neither ten digits nor more: taken as milliseconds as they are.
      {R"({"id":12345})", KLineEntity{0, 0, 0, 0, 0, 12345}},
      {R"({"id":0,"open":1})", std::nullopt},
      {R"({"open":1,"close":1})", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(HtxService::mapKlineRow(jsonValue(c.row)), c.candle);
  }
}

TEST(HtxRowsTest, TickerRows) {
  struct Case {
    const char* row;
    bool isFutures, isUsdt;
    std::optional<const char*> ticker;
  };
  const Case cases[] = {
      {R"({"symbol":"btcusdt","open":100,"close":105,"high":106,"low":99,"amount":2,"vol":200})", false, false,
       R"({"symbol":"BTCUSDT","mode":"","priceChangePercent":5.0,"highPrice":106.0,"lowPrice":99.0,"volume":2.0,
          "quoteVolume":200.0,"lastPrice":105.0})"},
      {R"({"contract_code":"BTC-USD","symbol":"BTC","open":"0","close":"7","vol":"9"})", true, false,
       R"({"symbol":"BTCUSD","mode":"COIN","priceChangePercent":0.0,"highPrice":0.0,"lowPrice":0.0,"volume":9.0,
          "quoteVolume":9.0,"lastPrice":7.0})"},
      {R"({"symbol":"  ","close":1})", false, false, std::nullopt},
      {R"({"close":1})", true, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    const std::optional<Value> row = HtxService::normalizeTicker(jsonValue(c.row), c.isFutures, c.isUsdt);
    EXPECT_EQ(row, c.ticker ? std::optional<Value>(jsonValue(*c.ticker)) : std::nullopt);
  }
}

}  // namespace
}  // namespace kw
