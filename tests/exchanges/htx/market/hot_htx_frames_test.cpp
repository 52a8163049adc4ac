#include "exchanges/htx/market/hot_htx_frames.h"

#include "services/market_data/market_frame_test_support.h"

#include <gtest/gtest.h>

namespace kw::market_frames {
namespace {

const QString kFutures = QStringLiteral("Futures");

QByteArray bytesOf(const WebSocketFrame& frame) {
  return std::holds_alternative<QString>(frame) ? std::get<QString>(frame).toUtf8() : std::get<QByteArray>(frame);
}

// The readers take HTX's text once inflated; the rules read the same text.
test::HotFrameDifferential tradeDifferential() {
  return test::HotFrameDifferential(
      test::rulesOf("htx"), [](const WebSocketFrame& frame, const QString&) -> std::optional<CandleSocketRecord> {
        if (auto trade = readHotHtxTradeText(bytesOf(frame))) return CandleSocketRecord(std::move(*trade));
        return std::nullopt;
      });
}

test::TickerDifferential tickerDifferential() {
  return test::TickerDifferential(test::rulesOf("htx"),
                                  [](const WebSocketFrame& frame) { return readHotHtxTickerText(bytesOf(frame)); });
}

QString htxText(const char* file, const char* variant) { return json::writeText(kw::test::fixture("htx", file, variant)); }

TEST(HotHtxFramesTest, TakesTheFixturesAndGivesTheRulesRecordsThroughTheInflate) {
  for (const char* variant : {"spot", "swap", "coin_swap"}) {
    const QString text = htxText("ws_trade_detail", variant);
    const std::optional<AggTradePayload> trade = readHotHtxTradeText(text.toUtf8());
    ASSERT_TRUE(trade.has_value()) << variant;
    const WebSocketFrame gzipped = test::fixtureFrame(QStringLiteral("htx"), QStringLiteral("ws_trade_detail"),
                                                      QString::fromLatin1(variant));
    EXPECT_EQ(test::byRules(test::rulesOf("htx"), gzipped, kFutures), (test::Outcome{*trade, std::nullopt})) << variant;
    EXPECT_EQ(readCandleSocketFrame(htxFrameRules(), gzipped, kFutures), CandleSocketRecord(*trade)) << variant;
    EXPECT_EQ(readHotHtxTickerText(text.toUtf8()), std::nullopt) << variant;
  }
  // Of several trades, the last; a wide trade id is only skipped.
  EXPECT_EQ(readHotHtxTradeText(htxText("ws_trade_detail", "swap").toUtf8()),
            (AggTradePayload{QStringLiteral("BTCUSDT"), QStringLiteral("USDT"), 13298.2, 6, 1603708208340, true}));
  for (const char* variant : {"spot", "swap", "new_symbol"}) {
    const WebSocketFrame gzipped =
        test::fixtureFrame(QStringLiteral("htx"), QStringLiteral("ws_detail"), QString::fromLatin1(variant));
    const std::optional<SymbolTickerPayload> ticker = readHotHtxTickerText(htxText("ws_detail", variant).toUtf8());
    ASSERT_TRUE(ticker.has_value()) << variant;
    EXPECT_EQ(test::tickersByRules(test::rulesOf("htx"), gzipped, kFutures),
              (test::TickerOutcome{{*ticker}, std::nullopt}))
        << variant;
    EXPECT_EQ(readTickerSocketFrame(htxFrameRules(), gzipped, kFutures), std::vector{*ticker}) << variant;
  }
  // Other HTX pushes take the long way and still give the rules' records.
  for (const auto& [file, variant] : {std::pair{"ws_kline", "spot"}, {"ws_depth", "swap_step6"}}) {
    const WebSocketFrame gzipped =
        test::fixtureFrame(QStringLiteral("htx"), QString::fromLatin1(file), QString::fromLatin1(variant));
    EXPECT_EQ(readHotHtxTradeText(htxText(file, variant).toUtf8()), std::nullopt) << file;
    EXPECT_EQ(test::outcomeOf([&] { return readCandleSocketFrame(htxFrameRules(), gzipped, kFutures); }),
              test::byRules(test::rulesOf("htx"), gzipped, kFutures))
        << file;
  }
}

TEST(HotHtxFramesTest, EveryFixtureAndMutationGivesWhatTheRulesGive) {
  test::HotFrameDifferential trades = tradeDifferential();
  test::TickerDifferential tickers = tickerDifferential();
  for (const char* variant : {"spot", "swap", "coin_swap"}) {
    const QString text = htxText("ws_trade_detail", variant);
    trades.checkEveryWay(text);
    trades.checkMutations(text, kFutures);
    tickers.checkEveryWay(text);
  }
  for (const char* variant : {"spot", "swap", "new_symbol"}) {
    const QString text = htxText("ws_detail", variant);
    trades.checkEveryWay(text);
    tickers.checkEveryWay(text);
    test::forEachMutation(text, [&](const WebSocketFrame& frame) { tickers.check(frame, kFutures); });
  }
  EXPECT_GT(trades.answered(), trades.checked() / 50);
  EXPECT_GT(tickers.answered, tickers.checked / 50);
}

TEST(HotHtxFramesTest, UnusualFramesTakeTheLongWay) {
  const QString swap = htxText("ws_trade_detail", "swap");
  const auto trade = test::replacingIn(swap);
  const test::NamedFrame trades[] = {
      {"price as a text", trade(R"("price":13298.2)", R"("price":"13298.2")")},
      {"price in exponent form", trade(R"("price":13298.2)", R"("price":1.32982e4)")},
      {"negative price", trade(R"("price":13298.2)", R"("price":-13298.2)")},
      {"time stamp as a real", trade(R"("ts":1603708208340)", R"("ts":1603708208340.5)")},
      {"without a direction", trade(R"(,"direction":"sell")", "")},
      {"direction in capitals", trade(R"("sell")", R"("SELL")")},
      {"repeated amount", trade(R"("amount":6)", R"("amount":1,"amount":6)")},
      {"channel with blanks", trade(R"("market.BTC-USDT.trade.detail")", R"(" market.BTC-USDT.trade.detail")")},
      {"another top-level key", trade(R"("ch":)", R"("topic":"x","ch":)")},
      {"empty trades", QStringLiteral(R"({"ch":"market.BTC-USDT.trade.detail","ts":1,"tick":{"id":1,"ts":1,"data":[]}})")},
      {"a trade holding a list", trade(R"("quantity":0.006)", R"("quantity":[0.006])")},
  };
  for (const test::NamedFrame& c : trades) {
    ASSERT_NE(c.text, swap) << c.name;
    EXPECT_EQ(readHotHtxTradeText(c.text.toUtf8()), std::nullopt) << c.name;
    tradeDifferential().checkEveryWay(c.text);
  }
  const QString detail = htxText("ws_detail", "swap");
  const auto tick = test::replacingIn(detail);
  const test::NamedFrame details[] = {
      {"close as a text", tick(R"("close":13065.8)", R"("close":"13065.8")")},
      {"null open", tick(R"("open":12916.2)", R"("open":null)")},
      {"repeated close", tick(R"("close":13065.8)", R"("close":1,"close":13065.8)")},
      {"a trade channel", tick(R"(.detail")", R"(.trade.detail")")},
      {"a candle channel", tick(R"(BTC-USDT.detail")", R"(BTC-USDT.kline.1min.detail")")},
  };
  for (const test::NamedFrame& c : details) {
    ASSERT_NE(c.text, detail) << c.name;
    EXPECT_EQ(readHotHtxTickerText(c.text.toUtf8()), std::nullopt) << c.name;
    tickerDifferential().checkEveryWay(c.text);
  }
  // Without "amount", the volume is "vol", as the rule takes it.
  const std::optional<SymbolTickerPayload> noAmount =
      readHotHtxTickerText(tick(R"("amount":3.3,)", "").toUtf8());
  ASSERT_TRUE(noAmount.has_value());
  EXPECT_EQ(noAmount->volume, 3300.0);
}

}  // namespace
}  // namespace kw::market_frames
