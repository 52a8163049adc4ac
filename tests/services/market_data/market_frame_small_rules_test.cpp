#include "services/market_data/market_frame_rules.h"

#include "exchanges/bybit/market/bybit_market_frames.h"
#include "exchanges/htx/market/htx_market_frames.h"
#include "exchanges/okx/market/okx_market_frames.h"
#include "exchanges/shared/arg_channel_candles.h"
#include "foundation/json_reader.h"

#include <gtest/gtest.h>

#include <limits>

namespace kw::market_frames {
namespace {

Value json(const char* text) { return json::parse(text).value; }

TEST(MarketFrameSmallRulesTest, NumberRuleTakesWholeDecimalTextsOnly) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* json;
    std::optional<double> expected;
  } read[] = {
      {"5", 5.0},          {"2.5", 2.5},         {"\" 1.5 \"", 1.5}, {"\"-2\"", -2.0},   {"\"+3\"", 3.0},
      {"\"1e3\"", 1000.0}, {"\"1E-2\"", 0.01},   {"\".5\"", 0.5},    {"\"5.\"", 5.0},    {"\"0.00000000\"", 0.0},
      {"\"1e999\"", inf},  {"null", std::nullopt}, {"true", std::nullopt}, {"[1]", std::nullopt},
      {"{\"p\":1}", std::nullopt},
  };
  for (const Case& c : read) EXPECT_EQ(readNumber(json(c.json)), c.expected) << c.json;
  EXPECT_EQ(readNumber(Value()), std::nullopt);

  for (const char* text : {"NaN", "-NaN", "Infinity", "+Infinity", " -Infinity ", "0x1A", "abc", "", "  ", "1,5",
                           "1.2.3", "--1", "1e", "e5", "\xc2\xbd"}) {
    EXPECT_THROW(readNumber(Value(QString::fromUtf8(text))), MarketFrameError) << text;
  }
}

TEST(MarketFrameSmallRulesTest, IntegerRuleReadsIntegersAndDecimalTexts) {
  struct Case {
    const char* json;
    std::optional<qint64> expected;
  } cases[] = {
      {"5", 5},
      {"\"1672515780000\"", 1672515780000},
      {"\" -3 \"", -3},
      {"\"+4\"", 4},
      {"\"0x10\"", std::nullopt},
      {"\"1.5\"", std::nullopt},
      {"1.0", std::nullopt},
      {"1672515780000.0", std::nullopt},
      {"\"\"", std::nullopt},
      {"\"9223372036854775808\"", std::nullopt},
      {"92233720368547758080", std::nullopt},
      {"true", std::nullopt},
      {"null", std::nullopt},
      {"[1]", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(readInteger(json(c.json)), c.expected) << c.json;
}

TEST(MarketFrameSmallRulesTest, TextOfAKey) {
  EXPECT_EQ(readText(Value()), QString());
  EXPECT_EQ(readText(Value(" kline.5.BTCUSDT ")), QStringLiteral("kline.5.BTCUSDT"));
  EXPECT_EQ(readText(Value(60)), QStringLiteral("60"));
  EXPECT_EQ(readText(Value(true)), QStringLiteral("true"));
}

TEST(MarketFrameSmallRulesTest, IntervalNamesMapOntoTheVocabulary) {
  struct Case {
    QString (*rule)(const QString&);
    const char* name;
    const char* expected;
  } cases[] = {
      {normalizeBybitWsInterval, "1", "1m"},       {normalizeBybitWsInterval, "15", "15m"},
      {normalizeBybitWsInterval, "60", "1h"},      {normalizeBybitWsInterval, "720", "12h"},
      {normalizeBybitWsInterval, "D", "1d"},       {normalizeBybitWsInterval, "W", "1w"},
      {normalizeBybitWsInterval, "M", "1M"},       {normalizeBybitWsInterval, "480", ""},
      {normalizeBybitWsInterval, "d", ""},         {normalizeBybitWsInterval, "", ""},

      {normalizeBitgetWsInterval, "candle1m", "1m"},  {normalizeBitgetWsInterval, "candle1M", "1M"},
      {normalizeBitgetWsInterval, "CANDLE1M", "1M"},  {normalizeBitgetWsInterval, "Candle1m", "1m"},
      {normalizeBitgetWsInterval, "candle15", "15m"}, {normalizeBitgetWsInterval, "candle15m", "15m"},
      {normalizeBitgetWsInterval, "candle1H", "1h"},  {normalizeBitgetWsInterval, "candle2h", "2h"},
      {normalizeBitgetWsInterval, "candle12H", "12h"}, {normalizeBitgetWsInterval, "candle3D", "3d"},
      {normalizeBitgetWsInterval, "candle1W", "1w"},  {normalizeBitgetWsInterval, "candle6Hutc", ""},
      {normalizeBitgetWsInterval, "candle1s", ""},    {normalizeBitgetWsInterval, "candle8H", ""},
      {normalizeBitgetWsInterval, "candle", ""},

      {normalizeHtxWsInterval, "1min", "1m"},   {normalizeHtxWsInterval, "1MIN", "1m"},
      {normalizeHtxWsInterval, "60min", "1h"},  {normalizeHtxWsInterval, "4hour", "4h"},
      {normalizeHtxWsInterval, "1week", "1w"},  {normalizeHtxWsInterval, "1mon", "1M"},
      {normalizeHtxWsInterval, "1Mon", "1M"},   {normalizeHtxWsInterval, "8hour", ""},
      {normalizeHtxWsInterval, "1year", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.rule(QString::fromLatin1(c.name)), QString::fromLatin1(c.expected)) << c.name;
  }
  for (const char* known : {"1m", "3m", "5m", "15m", "30m", "1h", "2h", "4h", "6h", "8h", "12h", "1d", "3d", "1w", "1M"}) {
    EXPECT_EQ(knownInterval(QString::fromLatin1(known)), QString::fromLatin1(known));
  }
  for (const char* unknown : {"1s", "1H", "1D", "2d", "1mon", " 1m", ""}) {
    EXPECT_EQ(knownInterval(QString::fromLatin1(unknown)), QString()) << unknown;
  }
}

TEST(MarketFrameSmallRulesTest, HtxChannelSymbols) {
  struct Case {
    const char* channel;
    const char* symbol;
    const char* depthSymbol;
  } cases[] = {
      {"market.btcusdt.trade.detail", "btcusdt", ""},
      {"market.BTC-USDT.kline.1min", "BTC-USDT", ""},
      {"market.btcusdt.detail", "btcusdt", ""},
      {" market.ethusdt.detail ", "ethusdt", ""},
      {"market.x.trade.detail", "x", ""},
      {"market..detail", "", ""},
      {"btcusdt.detail", "", ""},
      {"market.btcusdt.depth.step0", "", "btcusdt"},
      {"market.BTC-USDT.depth.size_20.high_freq", "", "BTC-USDT"},
      {"market..depth.step0", "", ""},
      {"btcusdt.depth.step0", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(extractHtxChannelSymbol(QString::fromLatin1(c.channel)), QString::fromLatin1(c.symbol)) << c.channel;
    EXPECT_EQ(extractHtxDepthChannelSymbol(QString::fromLatin1(c.channel)), QString::fromLatin1(c.depthSymbol))
        << c.channel;
  }
}

TEST(MarketFrameSmallRulesTest, MarginModeTags) {
  for (const auto& [symbol, mode] : {std::pair{"btcusdt", ""}, std::pair{"BTC-USDT", "USDT"},
                                     std::pair{"btc-usdc", "USDC"}, std::pair{"BTC-USD", "COIN"}}) {
    EXPECT_EQ(resolveHtxWsMode(QString::fromLatin1(symbol)), QString::fromLatin1(mode)) << symbol;
  }

  struct OkxCase {
    const char* instId;
    const char* instType;
    const char* mode;
  } okx[] = {{"BTC-USDT", "SPOT", ""},      {"BTC-USDT", " spot ", ""},         {"BTC-USDT-SWAP", "SWAP", "USDT"},
             {"BTC-USDC-SWAP", "", "USDC"}, {"BTC-USD-240329", "FUTURES", "COIN"}, {"BTCUSDT", "SWAP", ""}};
  for (const OkxCase& c : okx) {
    EXPECT_EQ(resolveOkxTickerMode(QString::fromLatin1(c.instId), QString::fromLatin1(c.instType)),
              QString::fromLatin1(c.mode))
        << c.instId;
  }

  struct FuturesCase {
    const char* symbol;
    const char* marketMode;
    std::optional<QString> mode;
  } futures[] = {{"BTCUSDT", "Futures", "USDT"},     {"BTCUSDC", "Futures", "USDC"},
                 {"btcusdc", "Futures", "USDC"},     {"USDCUSDT", "Futures", "USDT"},
                 {"BTCUSD_PERP", "Futures", "COIN"}, {"ETHPERP", "Futures", "USDC"},
                 {"btcperp", "Futures", "USDC"},     {"BTCUSD", "Futures", "COIN"},
                 {"BTCUSDT", "Spot", std::nullopt},
                 {"BTCUSDT", "futures", std::nullopt}};
  for (const FuturesCase& c : futures) {
    EXPECT_EQ(resolveFuturesMode(QString::fromLatin1(c.symbol), QString::fromLatin1(c.marketMode)), c.mode) << c.symbol;
  }
}

TEST(MarketFrameSmallRulesTest, DepthLevelsSkipShortEntriesAndKeepZeros) {
  const Value levels = json(R"([["1","2"],["3"],"x",[null,"4"],["5","0","7"],[7,8.5]])");
  EXPECT_EQ(parseDepthLevels(levels), (std::vector<DepthLevel>{{1, 2}, {5, 0}, {7, 8.5}}));
  EXPECT_EQ(parseDepthLevels(json(R"({"1":"2"})")), std::vector<DepthLevel>{});
  EXPECT_THROW(parseDepthLevels(json(R"([["abc","1"]])")), MarketFrameError);
  EXPECT_THROW(parseDepthLevels(json(R"([["1","abc"]])")), MarketFrameError);
}

}  // namespace
}  // namespace kw::market_frames
