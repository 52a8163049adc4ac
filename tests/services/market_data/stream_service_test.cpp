#include "services/market_data/stream_service.h"

#include "services/switching/trade_platform_bindings.h"
#include "services/platform/landed_exchanges.h"
#include "exchanges/binance/binance_service.h"
#include "exchanges/okx/okx_service.h"
#include "services/settings/config_service.h"
#include "services/settings/switch_task_flow.h"
#include "common/utils/general_utils.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/json_reader.h"
#include "foundation/scheduler.h"
#include "services/registered_services_test.h"
#include "services/transport/http_test_support.h"
#include "support/loopback.h"

#include <gtest/gtest.h>

#include <deque>

namespace kw {
namespace {

using test::awaitSync;

struct KlineCall {
  QString symbol, interval;
  int limit = 0;
  QString mode, marketType;
  std::optional<qint64> startTime, endTime;
  qint64 atMs = 0;
};

// An exchange service answering candles and REST tickers from a script.
template <class Base>
struct FakeExchange : Base {
  // One per call, in order; an empty script answers no candles. A candle
  // with the timestamp -1 stands for a thrown error, -2 for a failed page.
  std::deque<std::vector<KLineEntity>> klines;
  std::vector<KlineCall> calls;
  ValueList prices;
  std::function<void()> whilePricesAreFetched;  // runs before the answer comes

  QCoro::Task<KlinePage> fetchKlinePage(QString symbol, QString interval, int limit, QString mode,
                                        QString marketType, std::optional<qint64> startTime,
                                        std::optional<qint64> endTime) override {
    calls.push_back({symbol, interval, limit, mode, marketType, startTime, endTime, clock().nowMs()});
    if (klines.empty()) co_return KlinePage{};
    std::vector<KLineEntity> answer = std::move(klines.front());
    klines.pop_front();
    if (!answer.empty() && answer.front().timestamp == -1) throw Error(QStringLiteral("exchange down"));
    if (!answer.empty() && answer.front().timestamp == -2) co_return KlinePage{{}, true};
    co_return KlinePage{std::move(answer), false};
  }
  QCoro::Task<ValueList> getMarketPrice() override {
    if (whilePricesAreFetched) whilePricesAreFetched();
    co_return prices;
  }
};

const std::vector<KLineEntity> kNone;
const std::vector<KLineEntity> kFails{{0, 0, 0, 0, 0, -1}};
const std::vector<KLineEntity> kFailedPage{{0, 0, 0, 0, 0, -2}};
const std::vector<KLineEntity> kCandles{{1, 2, 0.5, 1.5, 10, 1'000}, {1.5, 3, 1, 2, 12, 2'000}};

using Stored = test::StoredSymbol;

SymbolModel row(const char* symbol, const char* prefix, const char* suffix, const char* mode = "USDT") {
  SymbolModel m;
  m.symbol = QString::fromLatin1(symbol);
  m.prefix = QString::fromLatin1(prefix);
  m.suffix = QString::fromLatin1(suffix);
  m.mode = QString::fromLatin1(mode);
  return m;
}

class StreamServiceTest : public test::RegisteredServicesTest<ConfigService> {
 protected:
  void SetUp() override {
    RegisteredServicesTest::SetUp();
    auto& r = ServiceRegistry::instance();
    binance = static_cast<FakeExchange<BinanceService>*>(
        &r.put<BinanceService>(std::make_unique<FakeExchange<BinanceService>>()));
    okx = static_cast<FakeExchange<OkxService>*>(&r.put<OkxService>(std::make_unique<FakeExchange<OkxService>>()));
    stream = &r.put(std::make_unique<StreamService>());
    installTradePlatformBindings();
    test::installLandedExchanges();
    stream->marketData().changes([this](const std::vector<SymbolModel>&) { ++notifications; }, lifetime);
  }
  void TearDown() override {
    lifetime.release();
    RegisteredServicesTest::TearDown();
  }

  void store(const std::vector<Stored>& rows) { test::storeSymbols(*database, rows); }
  QStringList symbols() const {
    QStringList out;
    for (const SymbolModel& m : stream->marketData().items()) out << m.symbol;
    return out;
  }
  // "symbol prefix/suffix" of every row.
  QStringList parts() const {
    QStringList out;
    for (const SymbolModel& m : stream->marketData().items()) {
      out << m.symbol + u' ' + m.prefix.value_or(QStringLiteral("-")) + u'/' + m.suffix.value_or(QStringLiteral("-"));
    }
    return out;
  }
  void answerPrices(const char* json) {
    const Value parsed = json::parseText(QString::fromUtf8(json)).value;
    binance->prices = parsed.asList();
  }

  CapturedDiagnostics diagnostics;
  FakeExchange<BinanceService>* binance = nullptr;
  FakeExchange<OkxService>* okx = nullptr;
  StreamService* stream = nullptr;
  int notifications = 0;
  Lifetime lifetime;
};

// ---- Rebuilding from the catalog -------------------------------------------------------

TEST_F(StreamServiceTest, RebuildListsTheActiveExchangeAndModeOnly) {
  store({{"Binance", "Spot", "", "BTCUSDT", "BTC", "USDT"},
         {"BINANCE", "Spot", "Spot", "ETHUSDT", "ETH", "USDT"},
         {"Binance", "Spot", "SPOT", "SOLUSDT", "SOL", "USDT"},
         {"Binance", "Spot", "USDT", "XRPUSDT", "XRP", "USDT"},
         {"binance", "Spot", "", "ADAUSDT", "ADA", "USDT"},
         {"Binance", "Futures", "USDT", "BTCUSDT", "BTC", "USDT"},
         {"BYBIT", "Futures", "USDT", "DOGEUSDT", "DOGE", "USDT"},
         {"ByBit", "Futures", "USDT", "LTCUSDT", "LTC", "USDT"},
         {"Bybit", "Futures", "USDC", "BCHUSDC", "BCH", "USDC"},
         {"bybit", "Futures", "USDT", "TRXUSDT", "TRX", "USDT"},
         {"bYbit", "Futures", "USDT", "DOTUSDT", "DOT", "USDT"},
         {"OKX", "Futures", "USDT", "BTC-USDT-SWAP", "BTC", "USDT"}});
  const struct {
    const char* marketMode;
    const char* account;  // none: Binance
    QStringList expected;
  } cases[] = {
      // "" and any case of "spot" are the spot market; rows of another mode are not listed.
      {"Spot", nullptr, {"BTCUSDT", "ETHUSDT", "SOLUSDT"}},
      {"", nullptr, {"BTCUSDT", "ETHUSDT", "SOLUSDT"}},
      {" SPOT ", nullptr, {"BTCUSDT", "ETHUSDT", "SOLUSDT"}},
      {"futures", nullptr, {"BTCUSDT"}},
      {"Future", "ByBit", {"DOGEUSDT", "LTCUSDT", "BCHUSDC", "TRXUSDT"}},
      {"Futures", "OKX", {"BTC-USDT-SWAP"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.marketMode);
    if (c.account) test::signInTo(c.account);
    config->marketMode().set(QString::fromLatin1(c.marketMode));
    stream->marketData().assign({});
    awaitSync(stream->getSymbolListData());
    EXPECT_EQ(symbols(), c.expected);
    EXPECT_TRUE(config->symbolListReady().current());
  }
}

TEST_F(StreamServiceTest, RebuildSplitsSymbolsWithoutPartsAndKeepsPrices) {
  config->marketMode().set(QStringLiteral("Spot"));
  store({{"Binance", "Spot", "", "ETHBTC"},
         {"Binance", "Spot", "", "ABCD"},
         {"Binance", "Spot", "", "ABCDEFGH"},
         {"Binance", "Spot", "", "USDT"},
         {"Binance", "Spot", "", "BNBEUR", "bnb ", nullptr},
         {"Binance", "Spot", "", "BTCUSDT", "BTC", "USDT"}});
  SymbolModel priced = row("btcusdt", "X", "Y", "");
  priced.latestPrice = 64000.5;
  priced.volume = 12.0;
  SymbolModel listed = row("BNBEUR", " wbnb ", " weur ", "");
  stream->marketData().assign({priced, listed});

  awaitSync(stream->getSymbolListData());

  EXPECT_EQ(parts(), QStringList({"ETHBTC ETH/BTC", "ABCD ABCD/", "ABCDEFGH ABCD/EFGH", "USDT USDT/",
                                  "BNBEUR bnb /WEUR", "BTCUSDT BTC/USDT"}));
  const SymbolModel& btc = stream->marketData().at(5);
  EXPECT_EQ(btc.latestPrice, 64000.5);
  EXPECT_EQ(btc.volume, 12.0);
  EXPECT_FALSE(stream->marketData().at(0).latestPrice.has_value());
}

TEST_F(StreamServiceTest, EmptyCatalogKeepsRowsTheListHas) {
  const struct {
    std::vector<SymbolModel> before;
    bool ready;
  } cases[] = {{{}, false}, {{row("BTCUSDT", "BTC", "USDT")}, true}};
  for (const auto& c : cases) {
    config->symbolListReady().set(!c.ready);
    stream->marketData().assign(c.before);
    awaitSync(stream->getSymbolListData());
    EXPECT_EQ(stream->marketData().items(), c.before);
    EXPECT_EQ(config->symbolListReady().current(), c.ready);
  }
}

// ---- Merging tickers -------------------------------------------------------------------

TEST_F(StreamServiceTest, TickersUpdateMatchingRowsAndAppendNewOnes) {
  SymbolModel btc = row("BTCUSDT", "BTC", "USDT");
  btc.latestPrice = 100.0;
  btc.highPrice = 110.0;
  btc.contractLabel = QStringLiteral("perpetual");
  stream->marketData().assign({btc, row("ETHUSDT", "", "")});
  notifications = 0;

  SymbolTickerPayload swap{"BTC-USDT-SWAP", "USDC", 1.5, std::nullopt, 90.0, 5.0, 500.0, std::nullopt};
  SymbolTickerPayload eth{"eth-usdt", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                          std::nullopt, std::nullopt, 3000.0};
  SymbolTickerPayload fresh{"NEWUSDT", "USDT", std::nullopt, std::nullopt, std::nullopt, 1.0, std::nullopt, 2.0};
  SymbolTickerPayload again{"NEWUSDT", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                            std::nullopt, std::nullopt, 2.5};
  stream->upsertMarketTickers({swap, eth, fresh, again});

  EXPECT_EQ(notifications, 1);
  EXPECT_EQ(parts(), QStringList({"BTCUSDT BTC/USDT", "ETHUSDT ETH/USDT", "NEWUSDT NEW/USDT"}));
  const SymbolModel& merged = stream->marketData().at(0);
  EXPECT_EQ(merged.mode, QStringLiteral("USDT"));   // the row's own mode wins
  EXPECT_EQ(merged.latestPrice, 100.0);             // no last price: the old one stays
  EXPECT_EQ(merged.highPrice, 110.0);
  EXPECT_EQ(merged.lowPrice, 90.0);
  EXPECT_EQ(merged.priceChangePercent, 1.5);
  EXPECT_FALSE(merged.contractLabel.has_value());
  EXPECT_EQ(stream->marketData().at(1).latestPrice, 3000.0);
  const SymbolModel& appended = stream->marketData().at(2);
  EXPECT_EQ(appended.mode, QStringLiteral("USDT"));
  EXPECT_EQ(appended.volume, 1.0);
  EXPECT_EQ(appended.latestPrice, 2.5);  // the second ticker updated the appended row

  stream->upsertMarketTickers({});
  EXPECT_EQ(notifications, 1);
}

// ---- Loading REST tickers --------------------------------------------------------------

TEST_F(StreamServiceTest, RestTickersAreMappedAndMerged) {
  stream->marketData().assign({row("BTCUSDT", "BTC", "USDT"), row("ETHUSDT", "ETH", "USDT")});
  answerPrices(R"([
    {"symbol":"BTCUSDT","lastPrice":"64000.5","latestPrice":"1","highPrice":65000,"volume":"  12 "},
    {"symbol":"ETHUSDT","latestPrice":3000.25,"lowPrice":true},
    {"symbol":""}, {"lastPrice":"1"}, "not a row", 7
  ])");
  EXPECT_TRUE(awaitSync(stream->getSymbolList()));
  const SymbolModel& btc = stream->marketData().at(0);
  EXPECT_EQ(btc.latestPrice, 64000.5);
  EXPECT_EQ(btc.highPrice, 65000.0);
  EXPECT_EQ(btc.volume, 12.0);
  EXPECT_EQ(stream->marketData().at(1).latestPrice, 3000.25);
  EXPECT_FALSE(stream->marketData().at(1).lowPrice.has_value());
  EXPECT_EQ(stream->marketData().size(), 2u);
  EXPECT_TRUE(config->symbolListReady().current());
}

// Tickers asked for one market mode and answered after a switch to the
// other are that market's: they join no row of the list shown now.
TEST_F(StreamServiceTest, TickersOfAMarketLeftDuringTheFetchAreDropped) {
  const std::vector<SymbolModel> futures{row("BTCUSDT", "BTC", "USDT"), row("ETHUSDT", "ETH", "USDT")};
  stream->marketData().assign(futures);
  answerPrices(R"([{"symbol":"ETHBTC","lastPrice":"0.05"},{"symbol":"BTCUSDT","lastPrice":"64000"}])");
  config->marketMode().set(QStringLiteral("Futures"));
  binance->whilePricesAreFetched = [&] { config->marketMode().set(QStringLiteral("Spot")); };
  EXPECT_TRUE(awaitSync(stream->getSymbolList()));
  EXPECT_EQ(stream->marketData().items(), futures);
}

TEST_F(StreamServiceTest, AnEmptyAnswerChangesNothing) {
  const std::vector<SymbolModel> before{row("BTCUSDT", "BTC", "USDT"), row("ETHUSDT", "ETH", "USDT")};
  stream->marketData().assign(before);
  config->symbolListReady().set(false);
  notifications = 0;
  answerPrices("[]");
  EXPECT_TRUE(awaitSync(stream->getSymbolList()));
  EXPECT_EQ(stream->marketData().items(), before);
  EXPECT_EQ(notifications, 0);
  EXPECT_FALSE(config->symbolListReady().current());
}

// A badly filled row (an empty or unreadable number text, a symbol or mode
// that is not text) goes on its own, with one log line for the answer; the
// other rows still get their prices.
TEST_F(StreamServiceTest, AFaultyRowIsDroppedAlone) {
  const char* answers[] = {
      R"([{"symbol":"BTCUSDT","lastPrice":"1"},{"symbol":"ETHUSDT","lastPrice":"n/a"}])",
      R"([{"symbol":"BTCUSDT","lastPrice":"1"},{"symbol":"ETHUSDT","volume":""},{"symbol":"ETHUSDT","highPrice":""}])",
      R"([{"symbol":"BTCUSDT","lastPrice":"1"},{"symbol":5}])",
      R"([{"symbol":"BTCUSDT","lastPrice":"1"},{"symbol":"ETHUSDT","mode":1}])",
  };
  const std::vector<SymbolModel> before{row("BTCUSDT", "BTC", "USDT"), row("ETHUSDT", "ETH", "USDT")};
  for (const char* answer : answers) {
    SCOPED_TRACE(answer);
    stream->marketData().assign(before);
    config->symbolListReady().set(false);
    answerPrices(answer);
    CapturedDiagnostics log;
    EXPECT_TRUE(awaitSync(stream->getSymbolList()));
    ASSERT_EQ(stream->marketData().size(), 2u);
    EXPECT_EQ(stream->marketData().at(0).latestPrice, 1.0);
    EXPECT_EQ(stream->marketData().at(1), before[1]);
    EXPECT_EQ(log.count(QStringLiteral("[market-list][ticker] dropped")), 1) << log.joined().toStdString();
    EXPECT_TRUE(config->symbolListReady().current());
  }
}

TEST_F(StreamServiceTest, TickersRebuildAListThatLacksParts) {
  config->marketMode().set(QStringLiteral("Spot"));
  store({{"Binance", "Spot", "", "BTCUSDT", "BTC", "USDT"}, {"Binance", "Spot", "", "ETHBTC", "ETH", "BTC"}});
  SymbolModel partless = row("BTCUSDT", "BTC", "USDT", "");
  partless.suffix.reset();
  stream->marketData().assign({partless});
  answerPrices(R"([{"symbol":"ETHBTC","lastPrice":"0.05"}])");

  EXPECT_TRUE(awaitSync(stream->getSymbolList()));
  test::pumpPending();

  EXPECT_EQ(parts(), QStringList({"BTCUSDT BTC/USDT", "ETHBTC ETH/BTC"}));
  EXPECT_EQ(stream->marketData().at(1).latestPrice, 0.05);
  EXPECT_EQ(config->symbolNavList().items(), std::vector<QString>({"USDT", "BTC"}));
}

// ---- Candle history --------------------------------------------------------------------

TEST_F(StreamServiceTest, HistoryRetriesThenFallsBackToBinanceInSpotOnly) {
  using Answers = std::deque<std::vector<KLineEntity>>;
  const struct {
    const char* name;
    const char* dataSource;
    const char* marketMode;
    Answers current;
    Answers fromBinance;
    std::vector<qint64> currentAt;  // ms after the request
    std::vector<qint64> binanceAt;
    KlineHistoryResult expected;
  } cases[] = {
      {"spot fallback", "OKX", "Spot", {}, {kCandles}, {0, 350, 1050}, {1050}, {kCandles, "Binance", true}},
      {"spot, Binance has none either", "OKX", "Spot", {}, {}, {0, 350, 1050}, {1050, 1400, 2100}, {kNone, "OKX", false}},
      {"futures: no fallback", "OKX", "Futures", {}, {kCandles}, {0, 350, 1050}, {}, {kNone, "OKX", false}},
      {"second attempt answers", "OKX", "Spot", {kNone, kCandles}, {kCandles}, {0, 350}, {}, {kCandles, "OKX", false}},
      {"errors are retried, then a failure", "OKX", "Futures", {kFails, kFails, kFails}, {}, {0, 350, 1050}, {},
       {kNone, "OKX", false, true}},
      {"error then candles", "OKX", "Futures", {kFails, kCandles}, {}, {0, 350}, {}, {kCandles, "OKX", false}},
      {"failed pages are retried, then a failure", "OKX", "Futures", {kFailedPage, kFailedPage, kFailedPage}, {},
       {0, 350, 1050}, {}, {kNone, "OKX", false, true}},
      {"the last answer decides: empty ends", "OKX", "Futures", {kFailedPage, kFails, kNone}, {}, {0, 350, 1050}, {},
       {kNone, "OKX", false}},
      {"the last answer decides: a failure", "OKX", "Futures", {kNone, kNone, kFailedPage}, {}, {0, 350, 1050}, {},
       {kNone, "OKX", false, true}},
      {"spot, failed and Binance has none", "OKX", "Spot", {kFailedPage, kFailedPage, kFailedPage}, {},
       {0, 350, 1050}, {1050, 1400, 2100}, {kNone, "OKX", false, true}},
      {"spot, none and Binance failed", "OKX", "Spot", {}, {kNone, kNone, kFailedPage}, {0, 350, 1050},
       {1050, 1400, 2100}, {kNone, "OKX", false, true}},
      {"spot, failed and Binance answers", "OKX", "Spot", {kFailedPage, kFailedPage, kFailedPage}, {kCandles},
       {0, 350, 1050}, {1050}, {kCandles, "Binance", true}},
      {"Binance is the data source", "Binance", "Spot", {}, {}, {}, {0, 350, 1050}, {kNone, "Binance", false}},
  };
  ScopedManualTime time;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    config->defaultDataSource().set(QString::fromLatin1(c.dataSource));
    okx->calls.clear();
    binance->calls.clear();
    okx->klines = c.current;
    binance->klines = c.fromBinance;

    const qint64 start = (*time).nowMs();
    auto pending = test::launch(stream->fetchKlineWithRetry(QStringLiteral("BTCUSDT"), 1'700'000'123'000,
                                                            QStringLiteral("15m"), QStringLiteral("USDT"),
                                                            QString::fromLatin1(c.marketMode)));
    (*time).advance(5'000);
    ASSERT_TRUE(pending->done);
    EXPECT_EQ(test::resultOf(pending), c.expected);

    const auto times = [start](const std::vector<KlineCall>& calls) {
      std::vector<qint64> out;
      for (const auto& call : calls) out.push_back(call.atMs - start);
      return out;
    };
    EXPECT_EQ(times(okx->calls), c.currentAt);
    EXPECT_EQ(times(binance->calls), c.binanceAt);
    for (const auto* calls : {&okx->calls, &binance->calls}) {
      for (const auto& call : *calls) {
        EXPECT_EQ(call.symbol, QStringLiteral("BTCUSDT"));
        EXPECT_EQ(call.interval, QStringLiteral("15m"));
        EXPECT_EQ(call.limit, 500);
        EXPECT_EQ(call.mode, QStringLiteral("USDT"));
        EXPECT_EQ(call.marketType, QString::fromLatin1(c.marketMode));
        EXPECT_FALSE(call.startTime.has_value());
        EXPECT_EQ(call.endTime, 1'700'000'123'000);
      }
    }
  }
}

// A fetch waiting between attempts ends when the service closes, empty and
// without a further attempt: no timer is left to finish it once the program
// (or a test's manual time) is gone.
TEST_F(StreamServiceTest, AFetchWaitingBetweenAttemptsEndsWhenTheServiceCloses) {
  ScopedManualTime time;
  config->defaultDataSource().set(QStringLiteral("OKX"));
  okx->calls.clear();
  okx->klines = {};
  auto pending = test::launch(stream->fetchKlineWithRetry(QStringLiteral("BTCUSDT"), std::nullopt, QStringLiteral("15m"),
                                                          QStringLiteral("USDT"), QStringLiteral("Futures")));
  ASSERT_FALSE(pending->done);
  ASSERT_EQ(okx->calls.size(), 1u);

  stream->onClose();

  ASSERT_TRUE(pending->done);
  const KlineHistoryResult cut = test::resultOf(pending);
  EXPECT_TRUE(cut.klines.empty());
  EXPECT_TRUE(cut.failed) << "a fetch cut short ends no history";
  (*time).advance(5'000);
  EXPECT_EQ(okx->calls.size(), 1u);
}

// ---- The settings' hooks ---------------------------------------------------------------

TEST_F(StreamServiceTest, CatalogRefreshAndMarketSwitchMakeTheListReady) {
  store({{"Binance", "Futures", "USDT", "BTCUSDT", "BTC", "USDT"}, {"Binance", "Spot", "", "ETHBTC", "ETH", "BTC"}});
  awaitSync(config->refreshSymbolsFromDatabase());
  EXPECT_EQ(symbols(), QStringList({"BTCUSDT"}));
  EXPECT_TRUE(config->symbolListReady().current());

  ScopedManualTime time;
  answerPrices(R"([{"symbol":"ETHBTC","lastPrice":"0.05"}])");
  std::vector<bool> readiness;
  config->symbolListReady().changes([&](const bool& ready) { readiness.push_back(ready); }, lifetime);
  auto pending = test::launch(ConfigService::changeMarketMode(QStringLiteral("Spot")));
  ASSERT_TRUE(test::pumpUntil([this] { return !config->marketModeSwitching().current(); }));
  (*time).advance(kSwitchFinishHoldMs);
  test::pumpUntil([&] { return pending->done; });
  test::resultOf(pending);

  EXPECT_EQ(readiness.front(), false);
  EXPECT_TRUE(config->symbolListReady().current());
  EXPECT_EQ(symbols(), QStringList({"ETHBTC"}));
  EXPECT_EQ(stream->marketData().at(0).latestPrice, 0.05);
}

TEST_F(StreamServiceTest, SpotTabsFallBackToTheMarketListSuffixes) {
  config->marketMode().set(QStringLiteral("Spot"));
  stream->marketData().assign({row("ETHBTC", "ETH", " btc "), row("BTCUSDT", "BTC", "USDT"), row("X", "X", "")});
  awaitSync(config->refreshSymbolsFromDatabase());
  EXPECT_EQ(config->symbolNavList().items(), std::vector<QString>({"USDT", "BTC"}));
  EXPECT_EQ(stream->marketData().size(), 3u);  // no catalog rows: the list stays
  EXPECT_TRUE(config->symbolListReady().current());
}

// Amounts of a symbol quoted in USDT keep 4 decimals once the market list
// knows the symbol; an unknown one keeps 8.
TEST_F(StreamServiceTest, MarketListTellsTheUtilitiesAQuoteAsset) {
  EXPECT_EQ(GeneralUtils::formatDecimal(1.123456789, std::nullopt, true, QStringLiteral("BTCUSDT")), 1.12345679);
  stream->marketData().assign({row("BTCUSDT", "BTC", "USDT")});
  EXPECT_EQ(GeneralUtils::formatDecimal(1.123456789, std::nullopt, true, QStringLiteral("BTCUSDT")), 1.1235);
  EXPECT_EQ(GeneralUtils::formatDecimal(1.123456789, std::nullopt, true, QStringLiteral("ETHBTC")), 1.12345679);
}

}  // namespace
}  // namespace kw
