#include "exchanges/bitget/market/hot_bitget_frames.h"

#include "exchanges/okx/market/hot_okx_frames.h"
#include "services/market_data/market_frame_test_support.h"

#include <gtest/gtest.h>

namespace kw::market_frames {
namespace {

using test::byRules;
using test::describe;
using test::HotFrameDifferential;
using test::NamedFrame;
using test::replacingIn;
using test::Outcome;
using test::TickerDifferential;
using test::TickerOutcome;
using test::tickersByRules;

const QString kSpot = QStringLiteral("Spot");
const QString kFutures = QStringLiteral("Futures");

HotFrameDifferential bitgetDifferential() {
  return HotFrameDifferential(test::rulesOf("bitget"),
                              [](const WebSocketFrame& frame, const QString&) -> std::optional<CandleSocketRecord> {
                                if (auto trade = readHotBitgetTradeFrame(frame))
                                  return CandleSocketRecord(std::move(*trade));
                                return std::nullopt;
                              });
}

QString bitgetText(const char* file, const char* variant) {
  return json::writeText(kw::test::fixture("bitget", file, variant));
}

TEST(HotBitgetFramesTest, TakesTheTradeFixturesAndGivesTheRulesRecords) {
  for (const char* variant : {"spot", "futures_update"}) {
    const WebSocketFrame frame = bitgetText("ws_trade", variant);
    const std::optional<AggTradePayload> trade = readHotBitgetTradeFrame(frame);
    ASSERT_TRUE(trade.has_value()) << variant;
    EXPECT_EQ(byRules(test::rulesOf("bitget"), frame, kSpot), (Outcome{*trade, std::nullopt})) << variant;
    EXPECT_EQ(readCandleSocketFrame(bitgetFrameRules(), frame, kFutures), CandleSocketRecord(*trade)) << variant;
    // Bitget's trades are no OKX trades, nor the other way round.
    EXPECT_EQ(readHotOkxTradeFrame(frame), std::nullopt) << variant;
  }
  EXPECT_EQ(readHotBitgetTradeFrame(json::writeText(kw::test::fixture("okx", "ws_trades", "swap_sell"))), std::nullopt);
  // Of several trades, the last.
  EXPECT_EQ(readHotBitgetTradeFrame(bitgetText("ws_trade", "spot")),
            (AggTradePayload{QStringLiteral("BTCUSDT"), std::nullopt, 27000.0, 0.001, 1695716759514, true}));
}

TEST(HotBitgetFramesTest, EveryFixtureAndMutationGivesWhatTheRulesGive) {
  HotFrameDifferential differential = bitgetDifferential();
  const std::pair<const char*, std::vector<const char*>> files[] = {
      {"ws_trade", {"spot", "futures_update"}},
      {"ws_rejects", {"subscribed", "error"}},
      {"ws_wrong_types", {"trade_data_map", "books_price_text", "ticker_change_text"}},
  };
  for (const auto& [file, variants] : files) {
    for (const char* variant : variants) {
      const Value envelope = kw::test::fixture("bitget", file, variant);
      differential.checkEveryWay(json::writeText(envelope));
      differential.checkEveryWay(json::writeText(envelope, {2}));
    }
  }
  for (const char* variant : {"spot", "futures_update"}) {
    differential.checkMutations(bitgetText("ws_trade", variant), kFutures);
  }
  // Most mutations are no longer hot; enough of them still are.
  EXPECT_GT(differential.answered(), differential.checked() / 50);
}

TEST(HotBitgetFramesTest, UnusualTradesTakeTheLongWay) {
  const QString update = bitgetText("ws_trade", "futures_update");
  const auto with = replacingIn(update);
  const NamedFrame cases[] = {
      {"side in capitals", with(R"("buy")", R"("BUY")")},
      {"escaped side", with(R"("buy")", R"("b\u0075y")")},
      // The rule then reads "S".
      {"without a side", with(R"("side":"buy",)", R"("S":"sell",)")},
      {"time stamp as a number", with(R"("1695716760565")", "1695716760565")},
      {"price as a number", with(R"("27000.5")", "27000.5")},
      {"price that is no number", with(R"("27000.5")", R"("n/a")")},
      {"null price", with(R"("27000.5")", "null")},
      {"without a price", with(R"("price":"27000.5",)", R"("p":"1",)")},
      {"without a size", with(R"("size":"0.001",)", "")},
      {"repeated size", with(R"("size":"0.001")", R"("size":"1","size":"0.001")")},
      {"channel in capitals", with(R"("trade")", R"("TRADE")")},
      {"another channel", with(R"("channel":"trade")", R"("channel":"trades")")},
      {"escaped instrument", with(R"("BTCUSDT")", R"("BTC\u0055SDT")")},
      {"empty instrument", with(R"("instId":"BTCUSDT")", R"("instId":"")")},
      {"another exchange's key", with(R"("arg":)", R"("topic":"publicTrade.X","arg":)")},
      {"push time as a map", with(R"("ts":1695716761589)", R"("ts":{"t":1})")},
      {"data as one map", with(R"("data":[)", R"("data":)").replace(QStringLiteral("}],"), QStringLiteral("},"))},
      {"a trade as a row", with(R"("data":[)", R"("data":[["1","2","3","buy"],)")},
  };
  for (const NamedFrame& c : cases) {
    ASSERT_NE(c.text, update) << c.name;
    EXPECT_EQ(readHotBitgetTradeFrame(c.text), std::nullopt) << c.name;
    bitgetDifferential().checkEveryWay(c.text);
  }
  // Members in any order, blanks between tokens and around the instrument.
  const QString plain = QStringLiteral(
      R"( { "ts" : 9, "data" : [ { "side" : "sell", "size" : "2", "price" : "1.5", "tradeId" : "7", "ts" : "12" } ], )"
      R"("arg" : { "instId" : " ethusdt ", "channel" : "trade", "instType" : "SPOT" }, "action" : "snapshot" } )");
  EXPECT_EQ(readHotBitgetTradeFrame(plain),
            (AggTradePayload{QStringLiteral("ETHUSDT"), std::nullopt, 1.5, 2, 12, true}));
  EXPECT_EQ(byRules(test::rulesOf("bitget"), plain, kSpot), (Outcome{*readHotBitgetTradeFrame(plain), std::nullopt}))
      << test::describe(byRules(test::rulesOf("bitget"), plain, kSpot));
}

// ---- Tickers ---------------------------------------------------------------

const char* const kTickerVariants[] = {"spot_flat", "spot_fraction", "futures_percent"};

TEST(HotBitgetFramesTest, TakesTheTickerFixturesAndGivesTheRulesTickers) {
  for (const char* variant : kTickerVariants) {
    const WebSocketFrame frame = bitgetText("ws_ticker", variant);
    const std::optional<SymbolTickerPayload> ticker = readHotBitgetTickerFrame(frame);
    ASSERT_TRUE(ticker.has_value()) << variant;
    EXPECT_EQ(tickersByRules(test::rulesOf("bitget"), frame, kFutures), (TickerOutcome{{*ticker}, std::nullopt}))
        << variant;
    EXPECT_EQ(readTickerSocketFrame(bitgetFrameRules(), frame, kFutures), std::vector{*ticker}) << variant;
    EXPECT_EQ(readHotOkxTickerFrame(frame), std::nullopt) << variant;
  }
  // A change above 1 is a percent already; a zero change falls to open and last.
  EXPECT_EQ(readHotBitgetTickerFrame(bitgetText("ws_ticker", "futures_percent"))->priceChangePercent, 2.5);
  EXPECT_NEAR(readHotBitgetTickerFrame(bitgetText("ws_ticker", "spot_fraction"))->priceChangePercent.value_or(0), 1.23, 1e-12);
  // OKX's tickers are no Bitget tickers; a row without its symbol takes the push's.
  EXPECT_EQ(readHotBitgetTickerFrame(json::writeText(kw::test::fixture("okx", "ws_tickers", "spot"))), std::nullopt);
  const std::optional<SymbolTickerPayload> bare = readHotBitgetTickerFrame(bitgetText("ws_ticker", "bare"));
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(bare->symbol, QStringLiteral("XRPUSDT"));
}

TEST(HotBitgetFramesTest, EveryTickerFixtureAndMutationGivesWhatTheRulesGive) {
  TickerDifferential differential(test::rulesOf("bitget"), readHotBitgetTickerFrame);
  for (const char* variant : {"spot_flat", "spot_fraction", "futures_percent", "bare"}) {
    const Value envelope = kw::test::fixture("bitget", "ws_ticker", variant);
    differential.checkEveryWay(json::writeText(envelope));
    differential.checkEveryWay(json::writeText(envelope, {2}));
  }
  for (const auto& [file, variant] : {std::pair{"ws_wrong_types", "ticker_change_text"}, {"ws_rejects", "subscribed"},
                                      {"ws_trade", "spot"}, {"ws_books", "books_snapshot"}}) {
    differential.checkEveryWay(bitgetText(file, variant));
  }
  for (const char* variant : {"spot_fraction", "futures_percent"}) {
    test::forEachMutation(bitgetText("ws_ticker", variant),
                          [&](const WebSocketFrame& frame) { differential.check(frame, kFutures); });
  }
  EXPECT_GT(differential.answered, differential.checked / 50);
}

TEST(HotBitgetFramesTest, UnusualTickersTakeTheLongWay) {
  const QString spot = bitgetText("ws_ticker", "spot_fraction");
  const auto with = replacingIn(spot);
  const NamedFrame cases[] = {
      {"price as a number", with(R"("lastPr":"1620.2")", R"("lastPr":1620.2)")},
      {"price in exponent form", with(R"("1620.2")", R"("1.6202e3")")},
      {"empty price", with(R"("lastPr":"1620.2")", R"("lastPr":"")")},
      {"price that is no number", with(R"("1620.2")", R"("n/a")")},
      {"null open", with(R"("open24h":"1600.5")", R"("open24h":null)")},
      {"repeated price", with(R"("lastPr":"1620.2")", R"("lastPr":"1","lastPr":"1620.2")")},
      {"repeated channel", with(R"("channel":"ticker")", R"("channel":"ticker","channel":"ticker")")},
      {"channel in capitals", with(R"("ticker")", R"("TICKER")")},
      {"another channel", with(R"("channel":"ticker")", R"("channel":"tickers")")},
      {"escaped instrument", with(R"("instId":"ETHUSDT","lastPr")", R"("instId":"ETH\u0055SDT","lastPr")")},
      {"symbol as a number", with(R"("instId":"ETHUSDT","lastPr")", R"("symbol":7,"instId":"ETHUSDT","lastPr")")},
      {"another top-level key", with(R"("arg":)", R"("topic":"tickers.X","arg":)")},
      {"data as one map", with(R"("data":[)", R"("data":)").replace(QStringLiteral("}],"), QStringLiteral("},"))},
      {"two tickers", with(R"("data":[{)", R"("data":[{"instId":"BTCUSDT"},{)")},
      {"a ticker holding a list", with(R"("bidSz":"1.2")", R"("bidSz":["1.2"])")},
  };
  for (const NamedFrame& c : cases) {
    ASSERT_NE(c.text, spot) << c.name;
    EXPECT_EQ(readHotBitgetTickerFrame(c.text), std::nullopt) << c.name;
    TickerDifferential(test::rulesOf("bitget"), readHotBitgetTickerFrame).checkEveryWay(c.text);
  }
  // Members in any order, blanks between tokens and around the symbol, an
  // alias the rule takes when the first key is missing.
  const QString plain = QStringLiteral(
      R"( { "ts" : 9, "data" : [ { "close" : "2.5", "open24h" : "2", "instId" : " ethusdc ", "ts" : "7" } ], )"
      R"("arg" : { "instId" : "ETHUSDC", "channel" : "ticker", "instType" : "SPOT" }, "action" : "update" } )");
  const std::optional<SymbolTickerPayload> ticker = readHotBitgetTickerFrame(plain);
  ASSERT_TRUE(ticker.has_value());
  EXPECT_EQ(ticker->symbol, QStringLiteral("ETHUSDC"));
  EXPECT_EQ(ticker->latestPrice, 2.5);
  EXPECT_EQ(ticker->priceChangePercent, 25.0);
  EXPECT_EQ(tickersByRules(test::rulesOf("bitget"), plain, kSpot), (TickerOutcome{{*ticker}, std::nullopt}))
      << describe(tickersByRules(test::rulesOf("bitget"), plain, kSpot).tickers);
}

}  // namespace
}  // namespace kw::market_frames
