#include "services/market_data/web_socket_stream_service.h"

#include "common/values/app_constants.h"
#include "services/accounts/api_account_service.h"
#include "services/market_data/market_hub_test_support.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::candleAt;
using test::FakeExchange;
using test::FrameFormat;
using test::MarketHubTest;
using test::candlesOf;
using test::loadHistory;

class CandleBufferTest : public MarketHubTest {
 protected:
  void SetUp() override {
    MarketHubTest::SetUp();
    select("ByBit", "Futures");
    hub->klinePayloadStream().listen([this](const KlinePayload& p) { published.push_back(p); }, listener);
  }
  KlinePayload payload(const char* symbol, const char* interval, const KLineEntity& k, const char* from = "ByBit") {
    return KlinePayload{QString::fromLatin1(symbol), QString::fromLatin1(interval), k, QString::fromLatin1(from)};
  }
  std::vector<KlinePayload> published;
  Lifetime listener;
};

TEST_F(CandleBufferTest, UpdatesWithin60MsGoOutOncePerStreamNewestFirstInPlace) {
  candle("BTCUSDT", "15m", candleAt(0, 1), "ByBit");
  advance(20);
  candle("ETHUSDT", "15m", candleAt(0, 5), "ByBit");
  candle("BTCUSDT", "15m", candleAt(0, 2), "ByBit");
  advance(39);
  EXPECT_TRUE(published.empty());
  advance(1);
  EXPECT_EQ(published, (std::vector<KlinePayload>{payload("BTCUSDT", "15m", candleAt(0, 2)),
                                                  payload("ETHUSDT", "15m", candleAt(0, 5))}));
  candle("BTCUSDT", "15m", candleAt(0, 3), "ByBit");
  advance(60);
  EXPECT_EQ(published.size(), 3u) << "a new period starts with the next update";
}

TEST_F(CandleBufferTest, TradesGoOutAfterTheStepAndDepthWithThe200MsFlush) {
  std::vector<AggTradePayload> trades;
  std::vector<DepthPayload> depths;
  hub->aggTradeStream().listen([&](const AggTradePayload& t) { trades.push_back(t); }, listener);
  hub->depthStream().listen([&](const DepthPayload& d) { depths.push_back(d); }, listener);
  trade("BTCUSDT", 10, 1, 5, "ByBit");
  trade("ETHUSDT", 20, 2, 6, "ByBit");
  pushCandleFrame("ByBit", test::binanceDepthFrame("BTCUSDT", 7, 9, 9.5, 3));
  pushFrame("ByBit");
  EXPECT_TRUE(trades.empty());
  turn();
  EXPECT_EQ(trades, (std::vector<AggTradePayload>{{"BTCUSDT", "USDT", 10, 1, 5, false},
                                                  {"ETHUSDT", "USDT", 20, 2, 6, false}}));
  advance(199);
  EXPECT_TRUE(depths.empty());
  advance(1);
  ASSERT_EQ(depths.size(), 1u);
  EXPECT_EQ(depths[0].symbol, QStringLiteral("BTCUSDT"));
  EXPECT_EQ(depths[0].updateId, 9);
  EXPECT_EQ(depths[0].bids, (std::vector<DepthLevel>{DepthLevel{9.5, 3}}));
  EXPECT_TRUE(published.empty()) << "no candle came";
}

TEST_F(CandleBufferTest, AFrameThatCannotBeReadIsReportedAndOnlyItIsDropped) {
  QString broken = test::binanceKlineFrame("BTCUSDT", "15m", candleAt(0, 1));
  broken.replace(QStringLiteral(R"("o":"1")"), QStringLiteral(R"("o":"one")"));
  pushCandleFrame("ByBit", broken);
  candle("ETHUSDT", "15m", candleAt(0, 2), "ByBit");
  advance(60);
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].contains(QStringLiteral("one"))) << errors[0].toStdString();
  EXPECT_EQ(published, std::vector<KlinePayload>{payload("ETHUSDT", "15m", candleAt(0, 2))});
}

TEST_F(CandleBufferTest, TheLastCloseIsFoundInAnySymbolFormUntilTheLastSubscriberLeaves) {
  subscribe("BTCUSDT");
  subscribe("BTCUSDT", "1h");
  candle("btc-usdt", "15m", candleAt(0, 42.5), "ByBit");
  for (const char* form : {"BTCUSDT", "btcusdt", "BTC-USDT", "btc-usdt-swap"}) {
    EXPECT_EQ(hub->getLastKlineClose(form), 42.5) << form;
  }
  EXPECT_EQ(hub->getLastKlineClose("ETHUSDT"), std::nullopt);
  unsubscribe("BTC-USDT", "15m");
  EXPECT_EQ(hub->getLastKlineClose("BTCUSDT"), 42.5) << "the 1h stream still runs";
  unsubscribe("BTCUSDT", "1h");
  EXPECT_EQ(hub->getLastKlineClose("BTCUSDT"), std::nullopt);
}

// Whose candle it is and in which market decides what its close feeds.
struct CloseUseCase {
  const char* name;
  const char* dataSource;
  const char* marketMode;
  const char* servedBy;
  bool cached;
  bool positionPriced;
};

class CloseUseTest : public MarketHubTest, public ::testing::WithParamInterface<CloseUseCase> {};

TEST_P(CloseUseTest, OnlyTheDataSourcesOwnCandlesFeedTheCacheAndFuturesPositions) {
  const CloseUseCase& c = GetParam();
  exchanges["HTX"] = std::make_unique<FakeExchange>("HTX", FrameFormat::none);
  select(c.dataSource, c.marketMode);
  auto& chart = board.add("BTCUSDT", "15m");
  loadHistory(chart);
  std::vector<KlinePayload> published;
  Lifetime listener;
  hub->klinePayloadStream().listen([&](const KlinePayload& p) { published.push_back(p); }, listener);

  candle("BTCUSDT", "15m", candleAt(0, 7), c.servedBy);
  advance(60);
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(published[0].exchange, QString::fromLatin1(c.servedBy));
  EXPECT_EQ(candlesOf(chart), std::vector<KLineEntity>{candleAt(0, 7)}) << "the chart shows it either way";
  EXPECT_EQ(hub->getLastKlineClose("BTCUSDT").has_value(), c.cached);
  const std::optional<OrderService::PositionPrice> expected =
      c.positionPriced ? std::optional(OrderService::PositionPrice{7, QString::fromLatin1(c.servedBy)}) : std::nullopt;
  EXPECT_EQ(orders->positionPrice("btcusdt"), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, CloseUseTest,
    ::testing::Values(CloseUseCase{"OwnFutures", "ByBit", "Futures", "ByBit", true, true},
                      CloseUseCase{"OwnSpot", "ByBit", "Spot", "ByBit", true, false},
                      CloseUseCase{"BinanceStandsInForHtxSpot", "HTX", "Spot", "Binance", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CandleBufferTest, WithoutTheBridgeTheStreamCacheAndPricesStillMove) {
  ServiceRegistry::instance().remove<HomePresentationBridgeService>();
  candle("BTCUSDT", "15m", candleAt(0, 9), "ByBit");
  advance(60);
  EXPECT_EQ(published.size(), 1u);
  EXPECT_EQ(hub->getLastKlineClose("BTCUSDT"), 9);
  EXPECT_TRUE(orders->positionPrice("BTCUSDT").has_value());
}

TEST_F(CandleBufferTest, AnUpdateThatFailsToApplyIsReportedAndTheOthersGoOn) {
  auto& broken = board.add("BTCUSDT", "15m");
  loadHistory(broken);
  Lifetime view;
  broken.klines().changes([](const KLineSeries&) { throw Error(QStringLiteral("chart gone")); }, view);
  auto& fine = board.add("ETHUSDT", "15m");
  loadHistory(fine);
  candle("BTCUSDT", "15m", candleAt(0, 1), "ByBit");
  candle("ETHUSDT", "15m", candleAt(0, 2), "ByBit");
  advance(60);
  EXPECT_EQ(errors, QStringList{"chart gone"});
  EXPECT_EQ(candlesOf(fine), std::vector<KLineEntity>{candleAt(0, 2)});
  EXPECT_EQ(published.size(), 2u);
}

// Bitget's current candle is also built from its trades.
class TradeBuiltCandleTest : public CandleBufferTest {
 protected:
  static constexpr qint64 k15m = 900'000;
  static constexpr qint64 kPeriod = 1'700'000'100'000 / k15m * k15m;  // a 15m open time

  void SetUp() override {
    CandleBufferTest::SetUp();
    ServiceRegistry::instance().put(std::make_unique<ApiAccountService>());
    signIn("Bitget");
    select("Bitget", "Futures");
    subscribe("BTCUSDT");
  }
  void TearDown() override {
    AppConstants::apiAccount().clear();
    CandleBufferTest::TearDown();
  }
  static void signIn(const char* platform) {
    AppConstants::apiAccount().assign({Value::object(
        {{QStringLiteral("platform"), platform}, {QStringLiteral("name"), "main"}, {QStringLiteral("isDefault"), 1}})});
  }
  void bitgetTrade(double price, double qty, qint64 at) { trade("BTCUSDT", price, qty, at, "Bitget"); }
  // The candle the last flush published for the stream.
  std::optional<KLineEntity> built() {
    advance(60);
    if (published.empty()) return std::nullopt;
    return published.back().kline;
  }
  static KLineEntity ohlcv(double o, double h, double l, double c, double v, qint64 t) { return {o, h, l, c, v, t}; }
};

TEST_F(TradeBuiltCandleTest, AFirstTradeMakesACandleOfItsPriceInItsPeriod) {
  bitgetTrade(100, 2, kPeriod + k15m);  // exactly on a boundary: opens that period
  EXPECT_EQ(built(), ohlcv(100, 100, 100, 100, 2, kPeriod + k15m));
  EXPECT_EQ(published.back().exchange, QStringLiteral("Bitget"));
}

TEST_F(TradeBuiltCandleTest, TheExchangesFreshCandleOutranksTradesForThreeSeconds) {
  candle("BTCUSDT", "15m", ohlcv(10, 12, 9, 11, 5, kPeriod), "Bitget");
  advance(3000);
  published.clear();
  bitgetTrade(13, 1, kPeriod + 10);  // 3000 ms after the candle: ignored
  advance(1);
  bitgetTrade(8, 1, kPeriod + 20);  // 3001 ms after it
  EXPECT_EQ(built(), ohlcv(10, 12, 8, 8, 6, kPeriod));
  EXPECT_EQ(published.size(), 1u);
  bitgetTrade(14, 0.5, kPeriod + 30);
  EXPECT_EQ(built(), ohlcv(10, 14, 8, 14, 6.5, kPeriod)) << "a built candle takes every trade";
}

TEST_F(TradeBuiltCandleTest, ANewPeriodOpensAtThePreviousCloseAndALateTradeChangesNothing) {
  bitgetTrade(100, 1, kPeriod + 5);
  bitgetTrade(90, 1, kPeriod + k15m + 5);
  EXPECT_EQ(built(), ohlcv(100, 100, 90, 90, 1, kPeriod + k15m));
  published.clear();
  bitgetTrade(120, 1, kPeriod + 6);  // belongs to the period before
  EXPECT_EQ(built(), std::nullopt);
  bitgetTrade(95, 1, kPeriod + k15m + 6);
  EXPECT_EQ(built(), ohlcv(100, 100, 90, 95, 2, kPeriod + k15m));
}

TEST_F(TradeBuiltCandleTest, AFirstTradeOpensAtTheCachedClose) {
  candle("BTCUSDT", "1h", candleAt(0, 50), "Bitget");  // another stream of the pair: only the close is shared
  advance(60);
  bitgetTrade(55, 1, kPeriod + 1);
  EXPECT_EQ(built(), ohlcv(50, 55, 50, 55, 1, kPeriod));
}

TEST_F(TradeBuiltCandleTest, MonthStreamsAndOtherExchangesBuildNothing) {
  unsubscribe("BTCUSDT");
  subscribe("BTCUSDT", "1M");
  bitgetTrade(100, 1, kPeriod);
  EXPECT_EQ(built(), std::nullopt) << "a month has no fixed length";

  subscribe("BTCUSDT", "1m");
  signIn("Binance");
  bitgetTrade(100, 1, kPeriod);
  EXPECT_EQ(built(), std::nullopt) << "the account trades on another exchange";
  signIn("Bitget");
  bitgetTrade(100, 1, kPeriod);
  EXPECT_TRUE(built().has_value());
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(published[0].interval, QStringLiteral("1m"));
}

}  // namespace
}  // namespace kw
