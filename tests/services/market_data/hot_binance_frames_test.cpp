#include "services/market_data/hot_binance_frames.h"

#include "services/market_data/market_frame_test_support.h"

#include <gtest/gtest.h>

#include <cmath>


namespace kw::market_frames {
namespace {

using test::describe;
using test::Outcome;
using test::outcomeOf;

const QString kSpot = QStringLiteral("Spot");
const QString kFutures = QStringLiteral("Futures");

Outcome byRules(const WebSocketFrame& frame, const QString& mode) {
  return outcomeOf([&]() -> CandleSocketRecord {
    const std::optional<Value> decoded = decodeFrame(frame);
    return decoded ? parseDecodedCandleSocketFrame(*decoded, mode) : CandleSocketRecord{};
  });
}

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

// Compares the hot path with the rules wherever the hot path gives an
// answer; counts the answers.
class HotFrameDifferential {
 public:
  void check(const WebSocketFrame& frame, const QString& mode) {
    ++checked_;
    const std::optional<CandleSocketRecord> hot = readHotBinanceFrame(frame, mode);
    if (!hot) return;
    ++answered_;
    const Outcome rules = byRules(frame, mode);
    if (rules != Outcome{*hot, std::nullopt} && failures_++ < 10) {
      const QString text = std::holds_alternative<QString>(frame) ? std::get<QString>(frame)
                                                                  : QString::fromUtf8(std::get<QByteArray>(frame));
      ADD_FAILURE() << "hot path and rules differ on " << text.toStdString() << "\n  hot   " << describe(*hot)
                    << "\n  rules " << describe(rules);
    }
  }
  // As a text frame and as bytes, in both market modes.
  void checkEveryWay(const QString& text) {
    for (const QString* mode : {&kSpot, &kFutures}) {
      check(text, *mode);
      check(text.toUtf8(), *mode);
    }
  }
  int checked() const { return checked_; }
  int answered() const { return answered_; }

 private:
  int checked_ = 0;
  int answered_ = 0;
  int failures_ = 0;
};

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
    EXPECT_EQ(byRules(frame, kFutures), (Outcome{*record, std::nullopt})) << file << " " << variant;
    EXPECT_EQ(parseCandleSocketFrame(frame, kFutures), *record) << file << " " << variant;
  }
}

TEST(HotBinanceFramesTest, EveryFixtureAndMutationGivesWhatTheRulesGive) {
  HotFrameDifferential differential;
  for (const QString& text : binanceTexts()) differential.checkEveryWay(text);

  // Every cut, every deletion and an insertion and a replacement of each
  // character that shifts the JSON's structure or a number's form, at
  // every place of each hot frame.
  const QString alphabet = QStringLiteral("\"\\ 0.e}[,:\u00e9");
  for (const auto& [file, variant] : kHotFixtures) {
    const QString text = json::writeText(kw::test::fixture("binance", file, variant));
    for (qsizetype i = 0; i <= text.size(); ++i) {
      differential.check(text.left(i).toUtf8(), kFutures);
      if (i == text.size()) break;
      differential.check(QString(text).remove(i, 1), kFutures);
      for (QChar c : alphabet) {
        differential.check(QString(text).insert(i, c), kFutures);
        differential.check(QString(text).replace(i, 1, c), kFutures);
      }
    }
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
    HotFrameDifferential().checkEveryWay(c.text);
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
