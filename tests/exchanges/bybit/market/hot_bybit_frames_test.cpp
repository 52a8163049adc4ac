#include "exchanges/bybit/market/hot_bybit_frames.h"

#include "exchanges/bitget/market/hot_bitget_frames.h"
#include "exchanges/okx/market/hot_okx_frames.h"
#include "services/market_data/market_frame_test_support.h"

#include <gtest/gtest.h>

namespace kw::market_frames {
namespace {

using test::byRules;
using test::HotFrameDifferential;
using test::NamedFrame;
using test::Outcome;
using test::replacingIn;

const QString kSpot = QStringLiteral("Spot");
const QString kFutures = QStringLiteral("Futures");

HotFrameDifferential bybitDifferential() {
  return HotFrameDifferential(
      test::rulesOf("bybit"),
      [](const WebSocketFrame& frame, const QString& mode) -> std::optional<CandleSocketRecord> {
        if (auto trade = readHotBybitTradeFrame(frame, mode)) return CandleSocketRecord(std::move(*trade));
        return std::nullopt;
      });
}

QString bybitText(const char* file, const char* variant) {
  return json::writeText(kw::test::fixture("bybit", file, variant));
}

TEST(HotBybitFramesTest, TakesTheTradeFixturesAndGivesTheRulesRecords) {
  for (const char* variant : {"linear", "several", "usdc_perpetual"}) {
    const WebSocketFrame frame = bybitText("ws_public_trade", variant);
    for (const QString& mode : {kSpot, kFutures}) {
      const std::optional<AggTradePayload> trade = readHotBybitTradeFrame(frame, mode);
      ASSERT_TRUE(trade.has_value()) << variant;
      EXPECT_EQ(byRules(test::rulesOf("bybit"), frame, mode), (Outcome{*trade, std::nullopt})) << variant;
      EXPECT_EQ(readCandleSocketFrame(bybitFrameRules(), frame, mode), CandleSocketRecord(*trade)) << variant;
    }
    // Bybit's trades are no OKX or Bitget trades.
    EXPECT_EQ(readHotOkxTradeFrame(frame), std::nullopt) << variant;
    EXPECT_EQ(readHotBitgetTradeFrame(frame), std::nullopt) << variant;
  }
  EXPECT_EQ(readHotBybitTradeFrame(json::writeText(kw::test::fixture("okx", "ws_trades", "swap_sell")), kSpot),
            std::nullopt);
  // Of several trades, the last; its mode follows the market mode.
  const std::optional<AggTradePayload> last = readHotBybitTradeFrame(bybitText("ws_public_trade", "several"), kFutures);
  ASSERT_TRUE(last);
  EXPECT_TRUE(last->aggressorSold);
  EXPECT_EQ(last->time, 1672304486865);
}

TEST(HotBybitFramesTest, EveryFixtureAndMutationGivesWhatTheRulesGive) {
  HotFrameDifferential differential = bybitDifferential();
  const std::pair<const char*, std::vector<const char*>> files[] = {
      {"ws_public_trade", {"linear", "several", "usdc_perpetual"}},
      {"ws_rejects", {"subscribed", "pong", "trade_without_data"}},
      {"ws_wrong_types", {"trade_price_text", "kline_element_text", "orderbook_data_list"}},
  };
  for (const auto& [file, variants] : files) {
    for (const char* variant : variants) {
      const Value envelope = kw::test::fixture("bybit", file, variant);
      differential.checkEveryWay(json::writeText(envelope));
      differential.checkEveryWay(json::writeText(envelope, {2}));
    }
  }
  for (const char* variant : {"linear", "several"}) {
    differential.checkMutations(bybitText("ws_public_trade", variant), kFutures);
    differential.checkMutations(bybitText("ws_public_trade", variant), kSpot);
  }
  // Most mutations are no longer hot; enough of them still are.
  EXPECT_GT(differential.answered(), differential.checked() / 50);
}

TEST(HotBybitFramesTest, UnusualTradesTakeTheLongWay) {
  const QString linear = bybitText("ws_public_trade", "linear");
  const auto with = replacingIn(linear);
  const NamedFrame cases[] = {
      {"side in small letters", with(R"("Buy")", R"("buy")")},
      {"escaped side", with(R"("Buy")", R"("B\u0075y")")},
      {"time as a text", with("1672304486865", R"("1672304486865")")},
      {"price as a number", with(R"("16578.50")", "16578.50")},
      {"price that is no number", with(R"("16578.50")", R"("n/a")")},
      {"null size", with(R"("0.001")", "null")},
      {"without a symbol", with(R"("s":"BTCUSDT",)", "")},
      {"empty symbol", with(R"("s":"BTCUSDT")", R"("s":"")")},
      {"the symbol spelt long too", with(R"("s":"BTCUSDT",)", R"("s":"BTCUSDT","symbol":"ETHUSDT",)")},
      {"repeated price", with(R"("p":"16578.50")", R"("p":"1","p":"16578.50")")},
      {"another topic", with("publicTrade.", "publicTrades.")},
      {"escaped symbol", with(R"("s":"BTCUSDT")", R"("s":"BTC\u0055SDT")")},
      {"another exchange's key", with(R"("topic":)", R"("arg":{"channel":"trade"},"topic":)")},
      {"push time as a map", with(R"("ts":1672304486868)", R"("ts":{"t":1})")},
      {"data as one map", with(R"("data":[)", R"("data":)").replace(QStringLiteral("}]}"), QStringLiteral("}}"))},
      {"a trade holding a list", with(R"("BT":false)", R"("BT":[false])")},
  };
  for (const NamedFrame& c : cases) {
    ASSERT_NE(c.text, linear) << c.name;
    EXPECT_EQ(readHotBybitTradeFrame(c.text, kFutures), std::nullopt) << c.name;
    bybitDifferential().checkEveryWay(c.text);
  }
  // Members in any order, blanks between tokens and around the symbol.
  const QString plain = QStringLiteral(
      R"( { "data" : [ { "S" : "Sell", "v" : "2", "p" : "1.5", "i" : "7", "T" : 12, "s" : " ethusdt " } ], )"
      R"("ts" : 9, "type" : "delta", "topic" : "publicTrade.ETHUSDT" } )");
  const std::optional<AggTradePayload> read = readHotBybitTradeFrame(plain, kFutures);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->symbol, QStringLiteral("ETHUSDT"));
  EXPECT_EQ(byRules(test::rulesOf("bybit"), plain, kFutures), (Outcome{*read, std::nullopt}))
      << test::describe(byRules(test::rulesOf("bybit"), plain, kFutures));
}

}  // namespace
}  // namespace kw::market_frames
