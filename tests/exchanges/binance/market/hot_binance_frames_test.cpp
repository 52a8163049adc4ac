#include "exchanges/binance/market/hot_binance_frames.h"

#include "services/market_data/market_frame_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kw::market_frames {
namespace {

using test::byRules;
using test::describe;
using test::HotFrameDifferential;
using test::Outcome;

const QString kSpot = QStringLiteral("Spot");
const QString kFutures = QStringLiteral("Futures");

// Every Binance fixture of the candle socket, as Binance sends it (compact)
// and pretty-printed.
std::vector<QString> binanceTexts() {
  std::vector<QString> texts;
  const std::pair<const char*, std::vector<const char*>> files[] = {
      {"ws_kline", {"spot_open", "futures_closed", "combined_month", "combined_eight_hours", "one_second"}},
      {"ws_agg_trade", {"spot", "futures", "usdc_perpetual", "coin_margined", "combined"}},
      {"ws_depth_update", {"spot", "futures", "coin_margined", "combined_removals", "without_first_id"}},
      {"ws_rejects", {"subscribe_ack", "error", "mark_price", "continuous_kline"}},
      {"ws_wrong_types",
       {"kline_symbol_number", "kline_body_text", "trade_price_not_a_number", "trade_price_nan", "trade_size_infinity",
        "trade_price_hex", "depth_level_price_text"}},
  };
  for (const auto& [file, variants] : files) {
    for (const char* variant : variants) {
      const Value envelope = kw::test::fixture("binance", file, variant);
      texts.push_back(json::writeText(envelope));
      texts.push_back(json::writeText(envelope, {2}));
    }
  }
  return texts;
}

HotFrameDifferential binanceDifferential() {
  return HotFrameDifferential(test::rulesOf("binance"), readHotBinanceFrame);
}

const std::pair<const char*, const char*> kHotFixtures[] = {
    {"ws_kline", "spot_open"},           {"ws_kline", "futures_closed"},       {"ws_kline", "combined_month"},
    {"ws_kline", "combined_eight_hours"}, {"ws_agg_trade", "spot"},            {"ws_agg_trade", "futures"},
    {"ws_agg_trade", "usdc_perpetual"},  {"ws_agg_trade", "coin_margined"},   {"ws_agg_trade", "combined"},
    {"ws_depth_update", "spot"},         {"ws_depth_update", "futures"},      {"ws_depth_update", "coin_margined"},
    {"ws_depth_update", "combined_removals"}};

TEST(HotBinanceFramesTest, TakesTheHotFixturesAndGivesTheRulesRecords) {
  for (const auto& [file, variant] : kHotFixtures) {
    const WebSocketFrame frame = json::writeText(kw::test::fixture("binance", file, variant));
    const std::optional<CandleSocketRecord> record = readHotBinanceFrame(frame, kFutures);
    ASSERT_TRUE(record.has_value()) << file << " " << variant;
    EXPECT_EQ(byRules(test::rulesOf("binance"), frame, kFutures), (Outcome{*record, std::nullopt}))
        << file << " " << variant;
    EXPECT_EQ(readCandleSocketFrame(binanceFrameRules(), frame, kFutures), *record) << file << " " << variant;
  }
}

TEST(HotBinanceFramesTest, EveryFixtureAndMutationGivesWhatTheRulesGive) {
  HotFrameDifferential differential = binanceDifferential();
  for (const QString& text : binanceTexts()) differential.checkEveryWay(text);
  for (const auto& [file, variant] : kHotFixtures) {
    differential.checkMutations(json::writeText(kw::test::fixture("binance", file, variant)), kFutures);
  }
  // Most mutations are no longer hot; enough of them still are.
  EXPECT_GT(differential.answered(), differential.checked() / 50);
}

// Short prices are read by one exact division, long ones by the number
// reader; both must land on the double the number rule gives.
TEST(HotBinanceFramesTest, PricesReadAsTheNumberRuleReadsThem) {
  for (const char* price : {"0.001", "37512.40", "0.30000000000000004", "1.7976931348623157", "-0.0", "000123.4500",
                            "9007199254740992", "9007199254740993", "123456789012345.678", "0.1234567890123456789",
                            "0.00000000000000000000001", "1234567890123456789012345678901234567890"}) {
    const QString text = QStringLiteral(R"({"e":"aggTrade","s":"BTCUSDT","p":"%1","q":"1","T":1,"m":false})")
                             .arg(QString::fromLatin1(price));
    const std::optional<CandleSocketRecord> hot = readHotBinanceFrame(text, kSpot);
    ASSERT_TRUE(hot.has_value()) << price;
    const double got = std::get<AggTradePayload>(*hot).price;
    const double want = *readNumber(Value(QString::fromLatin1(price)));
    EXPECT_EQ(std::signbit(got), std::signbit(want)) << price;
    EXPECT_EQ(got, want) << price;
  }
}

TEST(HotBinanceFramesTest, UnusualFormsTakeTheLongWay) {
  const QString kline = json::writeText(kw::test::fixture("binance", "ws_kline", "spot_open"));
  const QString trade = json::writeText(kw::test::fixture("binance", "ws_agg_trade", "futures"));
  const QString depth = json::writeText(kw::test::fixture("binance", "ws_depth_update", "futures"));
  struct Case {
    const char* name;
    QString text;
  } cases[] = {
      {"escaped symbol", QString(kline).replace(QStringLiteral("\"BNBBTC\""), QStringLiteral("\"BNB\\u0042TC\""))},
      {"price in exponent form", QString(trade).replace(QStringLiteral("\"0.001\""), QStringLiteral("\"1e-3\""))},
      {"price with blanks", QString(trade).replace(QStringLiteral("\"0.001\""), QStringLiteral("\" 0.001\""))},
      {"price with plus", QString(trade).replace(QStringLiteral("\"0.001\""), QStringLiteral("\"+0.001\""))},
      {"price as a number", QString(trade).replace(QStringLiteral("\"0.001\""), QStringLiteral("0.001"))},
      {"time as text", QString(trade).replace(QStringLiteral("123456785"), QStringLiteral("\"123456785\""))},
      {"time as real", QString(trade).replace(QStringLiteral("123456785"), QStringLiteral("123456785.0"))},
      {"repeated symbol", QString(trade).replace(QStringLiteral("{\"e\""), QStringLiteral("{\"s\":\"ETHUSDT\",\"e\""))},
      {"null quantity", QString(trade).replace(QStringLiteral("\"q\":\"100\""), QStringLiteral("\"q\":null"))},
      {"another exchange's key", QString(depth).replace(QStringLiteral("{\"e\""), QStringLiteral("{\"topic\":\"x\",\"e\""))},
      {"level with a count", QString(depth).replace(QStringLiteral("[\"0.0024\",\"10\"]"),
                                                    QStringLiteral("[\"0.0024\",\"10\",\"1\"]"))},
      {"non-ASCII symbol", QString(kline).replace(QStringLiteral("\"BNBBTC\""), QStringLiteral("\"BNB\u20bf\""))},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.text, kline) << c.name;
    EXPECT_EQ(readHotBinanceFrame(c.text, kFutures), std::nullopt) << c.name;
    binanceDifferential().checkEveryWay(c.text);
  }
  // Members in another order and blanks between tokens are still Binance's
  // plain forms.
  const QString reordered = QStringLiteral(
      R"( { "q" : "100", "m" : false, "T" : 5, "p" : "2.5", "s" : "BTCUSDT", "e" : "aggTrade" } )");
  EXPECT_EQ(readHotBinanceFrame(reordered, kSpot),
            CandleSocketRecord(AggTradePayload{QStringLiteral("BTCUSDT"), std::nullopt, 2.5, 100, 5, false}));
}

}  // namespace
}  // namespace kw::market_frames
