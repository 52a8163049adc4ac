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

const QString kSpot = QStringLiteral("Spot");
const QString kFutures = QStringLiteral("Futures");

HotFrameDifferential okxDifferential() {
  return HotFrameDifferential(test::rulesOf("okx"),
                              [](const WebSocketFrame& frame, const QString&) -> std::optional<CandleSocketRecord> {
                                if (auto book = readHotOkxBookFrame(frame)) return CandleSocketRecord(std::move(*book));
                                if (auto trade = readHotOkxTradeFrame(frame))
                                  return CandleSocketRecord(std::move(*trade));
                                return std::nullopt;
                              });
}

const char* const kBookVariants[] = {"snapshot", "update", "five_levels_swap", "five_levels_inverse",
                                     "five_levels_spot"};

const char* const kTradeVariants[] = {"spot_buy", "swap_sell", "inverse_several"};

QString okxText(const char* file, const char* variant) {
  return json::writeText(kw::test::fixture("okx", file, variant));
}

TEST(HotOkxFramesTest, TakesTheBookFixturesAndGivesTheRulesRecords) {
  for (const char* variant : kBookVariants) {
    const WebSocketFrame frame = okxText("ws_books", variant);
    const std::optional<DepthPayload> book = readHotOkxBookFrame(frame);
    ASSERT_TRUE(book.has_value()) << variant;
    EXPECT_EQ(byRules(test::rulesOf("okx"), frame, kFutures), (Outcome{*book, std::nullopt})) << variant;
    EXPECT_EQ(readCandleSocketFrame(okxFrameRules(), frame, kFutures), CandleSocketRecord(*book)) << variant;
  }
}

TEST(HotOkxFramesTest, TakesTheTradeFixturesAndGivesTheRulesRecords) {
  for (const char* variant : kTradeVariants) {
    const WebSocketFrame frame = okxText("ws_trades", variant);
    const std::optional<AggTradePayload> trade = readHotOkxTradeFrame(frame);
    ASSERT_TRUE(trade.has_value()) << variant;
    EXPECT_EQ(byRules(test::rulesOf("okx"), frame, kSpot), (Outcome{*trade, std::nullopt})) << variant;
    EXPECT_EQ(readCandleSocketFrame(okxFrameRules(), frame, kFutures), CandleSocketRecord(*trade)) << variant;
    // A trade frame is no book, and a book frame no trade.
    EXPECT_EQ(readHotOkxBookFrame(frame), std::nullopt) << variant;
  }
  EXPECT_EQ(readHotOkxTradeFrame(okxText("ws_books", "update")), std::nullopt);
  // Of several trades, the last.
  EXPECT_EQ(readHotOkxTradeFrame(okxText("ws_trades", "inverse_several")),
            (AggTradePayload{QStringLiteral("BTCUSD"), QStringLiteral("COIN"), 42201.5, 4, 1630048898101, true}));
}

TEST(HotOkxFramesTest, EveryFixtureAndMutationGivesWhatTheRulesGive) {
  HotFrameDifferential differential = okxDifferential();
  const std::pair<const char*, std::vector<const char*>> files[] = {
      {"ws_books", {"snapshot", "update", "five_levels_swap", "five_levels_inverse", "five_levels_spot"}},
      {"ws_candle", {"spot_day", "swap_hour", "minute"}},
      {"ws_trades", {"spot_buy", "swap_sell", "inverse_several", "without_data", "without_time"}},
      {"ws_rejects", {"subscribed", "error", "books_without_data"}},
      {"ws_wrong_types", {"books_entry_list", "candle_data_map", "trade_price_text", "trade_data_map"}},
  };
  for (const auto& [file, variants] : files) {
    for (const char* variant : variants) {
      const Value envelope = kw::test::fixture("okx", file, variant);
      differential.checkEveryWay(json::writeText(envelope));
      differential.checkEveryWay(json::writeText(envelope, {2}));
    }
  }
  // Bitget's books share the rule, in a form of their own.
  for (const char* variant : {"books_snapshot", "books_update", "books15"}) {
    differential.checkEveryWay(json::writeText(kw::test::fixture("bitget", "ws_books", variant)));
  }
  for (const char* variant : kBookVariants) differential.checkMutations(okxText("ws_books", variant), kFutures);
  for (const char* variant : kTradeVariants) differential.checkMutations(okxText("ws_trades", variant), kSpot);
  // Most mutations are no longer hot; enough of them still are.
  EXPECT_GT(differential.answered(), differential.checked() / 50);
}

TEST(HotOkxFramesTest, UnusualFormsTakeTheLongWay) {
  const QString update = okxText("ws_books", "update");
  const auto with = replacingIn(update);
  const NamedFrame cases[] = {
      {"action with blanks", with(R"("update")", R"(" update")")},
      {"another action", with(R"("update")", R"("partial")")},
      {"time stamp as a number", with(R"("1597026383185")", "1597026383185")},
      {"time stamp with a leading zero", with(R"("1597026383185")", R"("01597026383185")")},
      {"time stamp 0", with(R"("1597026383185")", R"("0")")},
      {"two books", with(R"("data":[{)", R"("data":[{"ts":"1"},{)")},
      {"instrument without a dash", with(R"("BTC-USDT")", R"("BTCUSDT")")},
      {"escaped instrument", with(R"("BTC-USDT")", R"("BTC-\u0055SDT")")},
      {"repeated channel", with(R"("channel":"books")", R"("channel":"books","channel":"books")")},
      {"another exchange's key", with(R"("arg":)", R"("topic":"x","arg":)")},
      {"price in exponent form", with(R"("8478.01")", R"("8.47801e3")")},
      {"level holding a list", with(R"("8478.01","12","0","3")", R"("8478.01","12",["0"],"3")")},
      {"channel of five hundred levels", with(R"("books")", R"("books50-l2-tbt")")},
  };
  for (const NamedFrame& c : cases) {
    ASSERT_NE(c.text, update) << c.name;
    EXPECT_EQ(readHotOkxBookFrame(c.text), std::nullopt) << c.name;
    okxDifferential().checkEveryWay(c.text);
  }
  // Members in another order and blanks between tokens are still plain.
  const QString reordered = QStringLiteral(
      R"( { "data" : [ { "ts" : "7", "bids" : [ [ "2.5", "1", "0", "1" ] ] } ], "arg" : { "instId" : "eth-usdt-swap", )"
      R"("channel" : "books" } } )");
  EXPECT_EQ(readHotOkxBookFrame(reordered),
            test::depthPayload("ETHUSDT", "USDT", 7, {{2.5, 1}}, {}, DepthUpdateSequence::okx, false));
  EXPECT_EQ(byRules(test::rulesOf("okx"), reordered, kSpot), (Outcome{*readHotOkxBookFrame(reordered), std::nullopt}))
      << describe(byRules(test::rulesOf("okx"), reordered, kSpot));
}

TEST(HotOkxFramesTest, UnusualTradesTakeTheLongWay) {
  const QString swap = okxText("ws_trades", "swap_sell");
  const auto with = replacingIn(swap);
  const NamedFrame cases[] = {
      {"side in capitals", with(R"("sell")", R"("SELL")")},
      {"side with blanks", with(R"("sell")", R"(" sell")")},
      {"side as a number", with(R"("sell")", "1")},
      {"time stamp as a number", with(R"("1630048898001")", "1630048898001")},
      {"time stamp with a sign", with(R"("1630048898001")", R"("+1630048898001")")},
      {"price as a number", with(R"("42210.5")", "42210.5")},
      {"price in exponent form", with(R"("42210.5")", R"("4.22105e4")")},
      {"price that is no number", with(R"("42210.5")", R"("n/a")")},
      {"null price", with(R"("42210.5")", "null")},
      {"escaped side", with(R"("sell")", R"("s\u0065ll")")},
      {"without a size", with(R"("sz":"3",)", "")},
      {"without a time", with(R"("ts":"1630048898001",)", "")},
      // Only the last trade counts: an earlier one's price is not its own.
      {"a last trade without a price after one with it", with(R"("data":[)", R"("data":[{"px":"1","sz":"1","ts":"1"},)")
                                                             .replace(QStringLiteral(R"("px":"42210.5",)"), QString())},
      {"repeated price", with(R"("px":"42210.5")", R"("px":"1","px":"42210.5")")},
      {"without a price", with(R"("px":"42210.5",)", "")},
      {"channel with blanks", with(R"("trades")", R"(" trades")")},
      {"another channel", with(R"("trades")", R"("trades-all")")},
      {"escaped instrument", with(R"("instId":"BTC-USDT-SWAP"})", R"("instId":"BTC-\u0055SDT-SWAP"})")},
      {"empty instrument", with(R"("instId":"BTC-USDT-SWAP"})", R"("instId":""})")},
      {"another exchange's key", with(R"("arg":)", R"("topic":"publicTrade.X","arg":)")},
      {"an action", with(R"("arg":)", R"("action":"snapshot","arg":)")},
      {"data as one map", with(R"("data":[)", R"("data":)").replace(QStringLiteral("}]}"), QStringLiteral("}}"))},
      {"a trade holding a list", with(R"("count":"1")", R"("count":["1"])")},
      {"an earlier trade as a list", with(R"("data":[)", R"("data":[["1"],)")},
  };
  for (const NamedFrame& c : cases) {
    ASSERT_NE(c.text, swap) << c.name;
    EXPECT_EQ(readHotOkxTradeFrame(c.text), std::nullopt) << c.name;
    okxDifferential().checkEveryWay(c.text);
  }
  // Members in any order, blanks between tokens and around the instrument
  // (the rule trims it), a trade without "side" (the rule's buy) after one
  // that sold: still plain.
  const QString plain = QStringLiteral(
      R"( { "data" : [ { "side" : "sell", "px" : "1", "sz" : "1", "ts" : "1" }, { "ts" : "7", "sz" : "0.5", )"
      R"("px" : "2.25", "seqId" : 12 } ], "arg" : { "instId" : " eth-usdc-swap", "channel" : "trades" } } )");
  EXPECT_EQ(readHotOkxTradeFrame(plain),
            (AggTradePayload{QStringLiteral("ETHUSDC"), QStringLiteral("USDC"), 2.25, 0.5, 7, false}));
  EXPECT_EQ(byRules(test::rulesOf("okx"), plain, kSpot), (Outcome{*readHotOkxTradeFrame(plain), std::nullopt}))
      << describe(byRules(test::rulesOf("okx"), plain, kSpot));
}

// ---- Tickers ---------------------------------------------------------------

using test::TickerDifferential;
using test::TickerOutcome;
using test::tickersByRules;

const char* const kTickerVariants[] = {"spot", "swap", "new_listing"};

TEST(HotOkxFramesTest, TakesTheTickerFixturesAndGivesTheRulesTickers) {
  for (const char* variant : kTickerVariants) {
    const WebSocketFrame frame = okxText("ws_tickers", variant);
    const std::optional<SymbolTickerPayload> ticker = readHotOkxTickerFrame(frame);
    ASSERT_TRUE(ticker.has_value()) << variant;
    EXPECT_EQ(tickersByRules(test::rulesOf("okx"), frame, kFutures), (TickerOutcome{{*ticker}, std::nullopt}))
        << variant;
    EXPECT_EQ(readTickerSocketFrame(okxFrameRules(), frame, kFutures), std::vector{*ticker}) << variant;
  }
  // A swap's quote volume is its base amount times the price.
  const std::optional<SymbolTickerPayload> swap = readHotOkxTickerFrame(okxText("ws_tickers", "swap"));
  ASSERT_TRUE(swap.has_value());
  EXPECT_EQ(swap->mode, QStringLiteral("USDT"));
  EXPECT_DOUBLE_EQ(*swap->quoteVolume, 51234.12 * 37500.1);
  // Other channels are no tickers.
  EXPECT_EQ(readHotOkxTickerFrame(okxText("ws_trades", "swap_sell")), std::nullopt);
  EXPECT_EQ(readHotOkxTickerFrame(okxText("ws_books", "update")), std::nullopt);
}

TEST(HotOkxFramesTest, EveryTickerFixtureAndMutationGivesWhatTheRulesGive) {
  TickerDifferential differential(test::rulesOf("okx"), readHotOkxTickerFrame);
  for (const char* variant : kTickerVariants) {
    const Value envelope = kw::test::fixture("okx", "ws_tickers", variant);
    differential.checkEveryWay(json::writeText(envelope));
    differential.checkEveryWay(json::writeText(envelope, {2}));
  }
  for (const auto& [file, variant] : {std::pair{"ws_wrong_types", "ticker_last_text"}, {"ws_rejects", "subscribed"},
                                      {"ws_trades", "spot_buy"}, {"ws_books", "snapshot"}}) {
    differential.checkEveryWay(okxText(file, variant));
  }
  for (const char* variant : kTickerVariants) {
    test::forEachMutation(okxText("ws_tickers", variant),
                          [&](const WebSocketFrame& frame) { differential.check(frame, kFutures); });
  }
  EXPECT_GT(differential.answered, differential.checked / 50);
}

TEST(HotOkxFramesTest, UnusualTickersTakeTheLongWay) {
  const QString swap = okxText("ws_tickers", "swap");
  const auto with = replacingIn(swap);
  const NamedFrame cases[] = {
      {"price as a number", with(R"("last":"37500.1")", R"("last":37500.1)")},
      {"price in exponent form", with(R"("37500.1")", R"("3.75001e4")")},
      {"price with blanks", with(R"("37500.1")", R"(" 37500.1")")},
      {"price with a plus sign", with(R"("37500.1")", R"("+37500.1")")},
      {"empty price", with(R"("last":"37500.1")", R"("last":"")")},
      {"price that is no number", with(R"("37500.1")", R"("n/a")")},
      {"null open", with(R"("open24h":"37000")", R"("open24h":null)")},
      {"without an open", with(R"("open24h":"37000",)", "")},
      {"without a volume", with(R"("vol24h":"5123412",)", "")},
      {"without an instType", with(R"("instType":"SWAP",)", "")},
      {"without an instrument", with(R"("instId":"BTC-USDT-SWAP","last")", R"("last")")},
      {"repeated price", with(R"("last":"37500.1")", R"("last":"1","last":"37500.1")")},
      {"repeated channel", with(R"("channel":"tickers")", R"("channel":"tickers","channel":"tickers")")},
      {"escaped instrument", with(R"("instId":"BTC-USDT-SWAP","last")", R"("instId":"BTC-\u0055SDT-SWAP","last")")},
      {"instType as a number", with(R"("instType":"SWAP")", R"("instType":1)")},
      {"channel with blanks", with(R"("tickers")", R"(" tickers")")},
      {"another channel", with(R"("tickers")", R"("index-tickers")")},
      {"data as one map", with(R"("data":[)", R"("data":)").replace(QStringLiteral("}]}"), QStringLiteral("}}"))},
      {"two tickers", with(R"("data":[{)", R"("data":[{"instId":"ETH-USDT"},{)")},
      {"empty data", QStringLiteral(R"({"arg":{"channel":"tickers","instId":"BTC-USDT-SWAP"},"data":[]})")},
      {"another top-level key", with(R"("arg":)", R"("event":"update","arg":)")},
      {"a ticker holding a list", with(R"("lastSz":"2")", R"("lastSz":["2"])")},
      {"a ticker holding a map", with(R"("lastSz":"2")", R"("lastSz":{})")},
  };
  for (const NamedFrame& c : cases) {
    ASSERT_NE(c.text, swap) << c.name;
    EXPECT_EQ(readHotOkxTickerFrame(c.text), std::nullopt) << c.name;
    TickerDifferential(test::rulesOf("okx"), readHotOkxTickerFrame).checkEveryWay(c.text);
  }
  // Members in any order, blanks between tokens and around the texts the
  // rule trims, a negative number and numbers no rule reads: still plain.
  const QString plain = QStringLiteral(
      R"( { "data" : [ { "open24h" : "2", "last" : "2.5", "ts" : 7, "high24h" : "3", "low24h" : "-1", )"
      R"("vol24h" : "10", "volCcy24h" : "25", "instType" : " spot ", "instId" : " eth-usdc " } ], )"
      R"("arg" : { "instId" : "ETH-USDC", "channel" : "tickers" } } )");
  const std::optional<SymbolTickerPayload> ticker = readHotOkxTickerFrame(plain);
  ASSERT_TRUE(ticker.has_value());
  EXPECT_EQ(ticker->symbol, QStringLiteral("ETHUSDC"));
  EXPECT_EQ(ticker->quoteVolume, 25.0);
  EXPECT_EQ(ticker->priceChangePercent, 25.0);
  EXPECT_EQ(tickersByRules(test::rulesOf("okx"), plain, kSpot), (TickerOutcome{{*ticker}, std::nullopt}))
      << describe(tickersByRules(test::rulesOf("okx"), plain, kSpot).tickers);
}

}  // namespace
}  // namespace kw::market_frames