#include "foundation/gzip.h"
#include "support/htx/htx_market_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace kw {
namespace {

using test::HtxCandle;
using test::HtxMarket;
using test::HtxTicker;

struct Market {
  const char* mode;       // the settings' market mode
  const char* wsSymbol;   // BTCUSDT in HTX's topics
  const char* path;       // the socket's path
  const char* tradeMode;  // the trade's margin tag
};

// The hub over the real HtxService and WebSocketService with HTX the data
// source, the exchange table pointed at the imitation.
class HtxHubTest : public test::HtxMarketTest<::testing::TestWithParam<Market>> {
 protected:
  void SetUp() override {
    HtxMarketTest::SetUp();
    config->marketMode().set(QString::fromLatin1(GetParam().mode));
    hub->klinePayloadStream().listen([this](const KlinePayload& p) { candles.push_back(p); }, listeners);
    hub->aggTradeStream().listen([this](const AggTradePayload& t) { trades.push_back(t); }, listeners);
    hub->depthStream().listen([this](const DepthPayload& d) { depths.push_back(d); }, listeners);
  }

  QString path() const { return QString::fromLatin1(GetParam().path); }
  bool futures() const { return QLatin1String(GetParam().mode) == QLatin1String("Futures"); }
  QString topic(const char* tail) const {
    return QStringLiteral("market.") + QLatin1String(GetParam().wsSymbol) + QLatin1Char('.') + QLatin1String(tail);
  }
  void subscribe(const char* symbol, const char* interval) {
    auto done = test::launch(hub->subscribeKline(QString::fromLatin1(symbol), QString::fromLatin1(interval)));
    ASSERT_TRUE(settle([&] { return done->done; }));
    ASSERT_FALSE(done->error);
  }
  // The topics of the one open socket on the market's path.
  QStringList topics() const {
    const QList<int> open = htx.openConnections(path());
    return open.size() == 1 ? htx.subscriptions(open[0]) : QStringList();
  }
  bool subscribedTo(const QStringList& expected) {
    return settle([&] { return topics() == expected; });
  }

  std::vector<KlinePayload> candles;
  std::vector<AggTradePayload> trades;
  std::vector<DepthPayload> depths;
  Lifetime listeners;
};

// HTX's own candles and trades, spot ones too, reach the hub's streams.
TEST_P(HtxHubTest, CandlesAndTradesReachTheStreams) {
  subscribe("BTCUSDT", "1m");
  ASSERT_TRUE(subscribedTo({topic("kline.1min"), topic("trade.detail")})) << topics().join(u' ').toStdString();
  // One frame each for the candle and the trade topic.
  const QList<int> open = htx.openConnections(path());
  ASSERT_EQ(open.size(), 1);
  EXPECT_GE(htx.receivedTexts(open[0]).size(), 2);
  ASSERT_EQ(htx.pushKline(topic("kline.1min"), HtxCandle{1'700'000'040, 1, 2, 0.5, 1.5, 3, 4}), 1);
  ASSERT_EQ(htx.pushTrade(topic("trade.detail"), 1.6, 0.25, QStringLiteral("sell"), 1'700'000'040'100), 1);
  ASSERT_TRUE(settle([&] { return !candles.empty() && !trades.empty(); }));
  EXPECT_EQ(candles[0], (KlinePayload{"BTCUSDT", "1m", KLineEntity{1, 2, 0.5, 1.5, 3, 1'700'000'040'000}, "HTX"}));
  EXPECT_EQ(trades[0], (AggTradePayload{"BTCUSDT", QString::fromLatin1(GetParam().tradeMode), 1.6, 0.25,
                                        1'700'000'040'100, true}));
  EXPECT_EQ(hub->getLastKlineClose(QStringLiteral("BTCUSDT")), 1.5);

  test::awaitSync(hub->unsubscribeKline(QStringLiteral("BTCUSDT"), QStringLiteral("1m")));
  ASSERT_TRUE(subscribedTo({}));
  EXPECT_EQ(htx.pushKline(topic("kline.1min"), HtxCandle{1'700'000'100, 1, 1, 1, 1, 1, 1}), 0);
}

// Broken gzip, broken JSON inside gzip and text frames are passed over;
// the socket stays and the next candle comes through.
TEST_P(HtxHubTest, MalformedFramesArePassedOver) {
  subscribe("BTCUSDT", "1m");
  ASSERT_TRUE(subscribedTo({topic("kline.1min"), topic("trade.detail")}));
  const int connections = htx.sockets().connectionCount();
  ASSERT_EQ(htx.pushBinary("not gzip at all"), 1);
  ASSERT_EQ(htx.pushBinary(gzip("{\"ch\":\"" + topic("kline.1min").toUtf8() + "\",\"tick\":{")), 1);
  ASSERT_EQ(htx.pushText("{\"ch\":\"" + topic("kline.1min").toUtf8() + "\",\"tick\":\"x\"}"), 1);
  ASSERT_EQ(htx.pushKline(topic("kline.1min"), HtxCandle{1'700'000'040, 1, 2, 0.5, 1.5, 3, 4}), 1);
  ASSERT_TRUE(settle([&] { return !candles.empty(); }));
  EXPECT_EQ(candles.size(), 1u);
  EXPECT_EQ(htx.sockets().connectionCount(), connections);
}

TEST_P(HtxHubTest, BooksReachTheDepthStream) {
  subscribe("BTCUSDT", "15m");
  ASSERT_TRUE(subscribedTo({topic("kline.15min"), topic("trade.detail")}));
  test::awaitSync(service->depthSubscribe(futures() ? QStringLiteral("USDT") : QString(), QStringLiteral("BTCUSDT"),
                                          QString::fromLatin1(GetParam().mode)));
  ASSERT_TRUE(subscribedTo({topic("kline.15min"), topic("trade.detail"), topic("depth.step0")}));
  test::HtxBook book;
  for (int i = 0; i < 20; ++i) {
    book.bids << std::pair{100.0 - i, 1.0};
    book.asks << std::pair{101.0 + i, 2.0};
  }
  book.ts = 1'700'000'000'123;
  ASSERT_EQ(htx.pushDepth(topic("depth.step0"), book), 1);
  ASSERT_TRUE(settle([&] { return !depths.empty(); }));
  EXPECT_EQ(depths[0].symbol, QStringLiteral("BTCUSDT"));
  EXPECT_EQ(depths[0].bids.size(), 20u);
}

// A dropped candle socket, with or without a close frame, comes back and
// sends every candle subscription again.
TEST_P(HtxHubTest, ADroppedCandleSocketComesBackWithItsSubscriptions) {
  subscribe("BTCUSDT", "1m");
  subscribe("ETHUSDT", "1h");
  const QString eth = futures() ? QStringLiteral("market.ETH-USDT.") : QStringLiteral("market.ethusdt.");
  QStringList expected{topic("kline.1min"), topic("trade.detail"), eth + QStringLiteral("kline.60min"),
                       eth + QStringLiteral("trade.detail")};
  std::sort(expected.begin(), expected.end());
  const auto sortedTopics = [&] {
    QStringList now = topics();
    std::sort(now.begin(), now.end());
    return now;
  };
  ASSERT_TRUE(settle([&] { return sortedTopics() == expected; })) << topics().join(u' ').toStdString();
  for (const bool withCloseFrame : {false, true}) {
    SCOPED_TRACE(withCloseFrame);
    const int connections = htx.sockets().connectionCount();
    ASSERT_EQ(htx.dropSockets(withCloseFrame), 1);
    ASSERT_TRUE(settle([&] { return htx.sockets().connectionCount() > connections; }, 250));
    EXPECT_TRUE(settle([&] { return sortedTopics() == expected; })) << topics().join(u' ').toStdString();
  }
}

// With the market list ready the hub opens the market socket, which
// subscribes the catalog's details; pushed details reach the list.
TEST_P(HtxHubTest, DetailsReachTheMarketList) {
  if (futures()) {
    std::vector<Value> rows = test::htxCatalog("FUTURES", {"BTCUSDT", "ETHUSDT"}, QStringLiteral("USDT"));
    for (const Value& row : test::htxCatalog("FUTURES", {"BTCUSD"}, QStringLiteral("COIN"))) rows.push_back(row);
    config->futuresSymbolCatalog().assign(rows);
  } else {
    config->spotSymbolCatalog().assign(test::htxCatalog("SPOT", {"BTCUSDT", "ETHUSDT"}));
  }
  config->symbolListReady().set(true);
  test::awaitSync(hub->initInBackground());
  const QString eth = futures() ? QStringLiteral("market.ETH-USDT.detail") : QStringLiteral("market.ethusdt.detail");
  ASSERT_TRUE(settle([&] {
    for (int c : htx.openConnections(path()))
      if (htx.subscriptions(c) == QStringList{topic("detail"), eth}) return true;
    return false;
  }));
  ASSERT_EQ(htx.pushDetail(topic("detail"), HtxTicker{QString(), 100, 110, 99, 105, 2.5, 2500}), 1);
  ASSERT_EQ(htx.pushDetail(eth, HtxTicker{QString(), 10, 11, 9, 12, 1, 1}), 1);
  ASSERT_TRUE(settle([&] { return stream->marketData().size() >= 2; }, 100));
  std::vector<std::pair<QString, double>> prices;
  for (const SymbolModel& row : stream->marketData().items()) prices.emplace_back(row.symbol, row.latestPrice.value_or(0));
  std::sort(prices.begin(), prices.end());
  EXPECT_EQ(prices, (std::vector<std::pair<QString, double>>{{"BTCUSDT", 105}, {"ETHUSDT", 12}}));
}

// HTX's pings on the candle socket are answered; the connection stays.
TEST_P(HtxHubTest, PingsAreAnswered) {
  subscribe("BTCUSDT", "1m");
  ASSERT_TRUE(subscribedTo({topic("kline.1min"), topic("trade.detail")}));
  const QList<int> open = htx.openConnections(path());
  ASSERT_EQ(open.size(), 1);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(htx.ping(), 1);
    ASSERT_TRUE(settle([&] { return htx.unansweredPings(open[0]) == 0; }));
  }
  EXPECT_EQ(htx.openConnections(path()), open);
}

// A chart's history comes from HTX itself, spot included: HTX's own
// candles, not the fallback source's.
TEST_P(HtxHubTest, ChartHistoryIsHtxsOwn) {
  const HtxMarket market = futures() ? HtxMarket::usdtSwap : HtxMarket::spot;
  htx.setCandles(market, QString::fromLatin1(GetParam().wsSymbol), QStringLiteral("15min"),
                 {{1'700'000'100, 1, 2, 0.5, 1.5, 3, 4}, {1'700'001'000, 2, 3, 1, 2.5, 3, 4}});
  const KlineHistoryResult history = run(stream->fetchKlineWithRetry(
      QStringLiteral("BTCUSDT"), std::nullopt, QStringLiteral("15m"), futures() ? QStringLiteral("USDT") : QString(),
      QString::fromLatin1(GetParam().mode)));
  EXPECT_EQ(history.exchange, QStringLiteral("HTX"));
  EXPECT_FALSE(history.fromFallback);
  ASSERT_EQ(history.klines.size(), 2u);
  EXPECT_EQ(history.klines[1].timestamp, 1'700'001'000'000);
}

INSTANTIATE_TEST_SUITE_P(Markets, HtxHubTest,
                         ::testing::Values(Market{"Futures", "BTC-USDT", "/linear-swap-ws", "USDT"},
                                           Market{"Spot", "btcusdt", "/ws", ""}),
                         [](const auto& info) { return std::string(info.param.mode); });

}  // namespace
}  // namespace kw
