// A detached chart window's controller over the real market-data hub,
// StreamService and BinanceService on the loopback Binance (the shared
// market fixture), time on the manual clock.
#include "pages/window/chart/chart_window_controller.h"

#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager.h"
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager_fakes.h"
#include "blueprint_app/services/mounts/blueprint_trade_mount_service.h"
#include "blueprint_core/services/runtime/gateway/fake_runtime_gateway.h"
#include "common/utils/app_alert_dialog.h"
#include "foundation/diagnostics.h"
#include "foundation/service_registry.h"
#include "services/market_data/stream_service.h"
#include "services/market_data/web_socket_stream_service.h"
#include "services/scoped_service_bindings.h"
#include "support/binance/market_fixture.h"
#include "support/recorded_alerts.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QWidget>

#include <map>
#include <optional>

namespace kw {
namespace {

using test::BinanceImitation;
using test::BinanceKline;
using test::BinanceMarket;
using test::BinanceTrade;
using test::pumpUntil;

constexpr qint64 kQuarter = test::kQuarterMs;
constexpr qint64 kHour = 3'600'000;
// The newest stored candles open before the manual clock's start.
constexpr qint64 kNewest = 1'699'999'200'000;
constexpr qint64 kNewestHour = 1'699'995'600'000;
constexpr int kStored = 1600;  // more than the series keeps

BinanceKline kline(qint64 openTime, double close) { return test::binanceCandle(openTime, close); }

QList<BinanceKline> storedCandles(qint64 newest, qint64 span, int count) {
  return test::sawToothCandles(newest, count, 100, span);
}

struct MarketCase {
  const char* name;
  QString type;
  std::optional<QString> mode;
  BinanceMarket market;
  QString klinePath;
};
void PrintTo(const MarketCase& c, std::ostream* os) { *os << c.name; }

class ChartWindowOnBinanceTest : public test::BinanceMarketTest<::testing::TestWithParam<MarketCase>> {
 protected:
  void SetUp() override {
    BinanceMarketTest::SetUp();
    AppAlertDialog::installPresenter(alerts);
    config->defaultDataSource().set(QStringLiteral("Binance"));
    config->marketMode().set(GetParam().type);
    rows = storedCandles(kNewest, kQuarter, kStored);
    binance.setKlines(GetParam().market, "BTCUSDT", "15m", rows);
    binance.setKlines(GetParam().market, "BTCUSDT", "1h", storedCandles(kNewestHour, kHour, 600));
  }
  void TearDown() override {
    AppAlertDialog::installPresenter(nullptr);
    BinanceMarketTest::TearDown();
  }

  ChartWindowController& open(const QString& windowId, const QString& interval = QStringLiteral("15m")) {
    auto made = std::make_unique<ChartWindowController>(ChartWindowControllerArgs{.interval = interval,
                                                                                  .mode = GetParam().mode,
                                                                                  .prefix = QStringLiteral("btc"),
                                                                                  .suffix = QStringLiteral("usdt"),
                                                                                  .symbol = QStringLiteral("btcusdt"),
                                                                                  .type = GetParam().type});
    ChartWindowController& controller =
        ServiceRegistry::instance().put(std::move(made), {.tag = ChartWindowController::tagFor(windowId)});
    readies.push_back(test::launch(controller.onReady()));
    return controller;
  }
  void close(const QString& windowId) {
    ServiceRegistry::instance().remove<ChartWindowController>(ChartWindowController::tagFor(windowId), true);
  }

  static size_t count(ChartWindowController& c) { return c.klines().current() ? c.klines().current()->size() : 0; }
  static bool loaded(ChartWindowController& c, size_t candles) {
    return count(c) == candles && !c.isLoading().current();
  }
  bool subscribed(const QString& stream) const { return binance.subscriptions(-1).contains(stream); }
  bool push(const BinanceKline& candle) { return pushCandle(GetParam().market, "BTCUSDT", "15m", candle); }
  // Pushes a trade and lets the hub hand it on, without moving time.
  bool pushTrade(double price, bool buyerMaker) {
    static qint64 id = 1;
    const BinanceTrade trade{id++, QString::number(price, 'f', 2), QStringLiteral("0.5"), time->nowMs(), buyerMaker};
    int seen = 0;
    Lifetime watching;
    hub->aggTradeStream().listen([&](const AggTradePayload&) { ++seen; }, watching);
    if (binance.pushAggTrade(GetParam().market, "BTCUSDT", trade) < 1) return false;
    return pumpUntil([&] {
      time->runPending();
      return seen > 0;
    });
  }

  test::ScopedServiceBindings bindings;
  QList<BinanceKline> rows;
  test::ScopedLocale locale{kLocaleEnUs};
  CapturedDiagnostics diagnostics;
  std::shared_ptr<test::RecordedAlerts> alerts = std::make_shared<test::RecordedAlerts>();
  std::vector<std::shared_ptr<test::Pending<void>>> readies;
};

TEST_P(ChartWindowOnBinanceTest, LoadsTheLatestPageAndMergesPushedCandles) {
  ChartWindowController& window = open(QStringLiteral("chart_1"));
  EXPECT_EQ(window.symbol(), "BTCUSDT");
  EXPECT_EQ(window.symbolName(), "BTCUSDT");
  ASSERT_TRUE(settle([&] { return loaded(window, StreamService::kKlineLimit) && subscribed("btcusdt@kline_15m"); }))
      << count(window) << " " << window.isLoading().current() << " " << binance.subscriptions(-1).join(u' ').toStdString();
  EXPECT_EQ(window.klines().current()->back().timestamp, kNewest);
  EXPECT_EQ(window.currentPrice().current(), rows.back().close.toDouble());
  EXPECT_EQ(hub->klineRefCount("BTCUSDT", "15m"), 1);

  // An update of the newest candle replaces it; the next quarter's is appended.
  ASSERT_TRUE(push(kline(kNewest, 250.5)));
  ASSERT_TRUE(settle([&] { return window.klines().current()->back().close == 250.5; }));
  EXPECT_EQ(count(window), size_t(StreamService::kKlineLimit));
  ASSERT_TRUE(push(kline(kNewest + kQuarter, 251.25)));
  ASSERT_TRUE(settle([&] { return count(window) == size_t(StreamService::kKlineLimit) + 1; }));
  EXPECT_EQ(window.klines().current()->back().timestamp, kNewest + kQuarter);
  EXPECT_EQ(window.currentPrice().current(), 251.25);
  ASSERT_TRUE(readies.back()->done);
  EXPECT_FALSE(readies.back()->error);
}

TEST_P(ChartWindowOnBinanceTest, TradePricesReachTheQuickTradeButtonsAtMostEvery120Ms) {
  ChartWindowController& window = open(QStringLiteral("chart_1"));
  ASSERT_TRUE(settle([&] { return loaded(window, StreamService::kKlineLimit) && subscribed("btcusdt@aggTrade"); }))
      << binance.subscriptions(-1).join(u' ').toStdString();
  const double close = rows.back().close.toDouble();
  EXPECT_EQ(window.quickBuyPrice(), close) << "before any trade both sides start from the price";
  EXPECT_EQ(window.quickSellPrice(), close);

  // The first trade after a quiet time shows at once.
  ASSERT_TRUE(pushTrade(101, false));
  EXPECT_EQ(window.buyTradePrice().current(), 101.0);
  // Two more within 50 ms: the later one shows when 120 ms have passed.
  time->advance(20);
  ASSERT_TRUE(pushTrade(102, false));
  time->advance(20);
  ASSERT_TRUE(pushTrade(103, false));
  ASSERT_TRUE(pushTrade(99, true));  // the buyer was the maker: a sell-side trade
  EXPECT_EQ(window.buyTradePrice().current(), 101.0);
  EXPECT_FALSE(window.sellTradePrice().current());
  time->advance(79);
  EXPECT_EQ(window.buyTradePrice().current(), 101.0) << "1 ms early";
  time->advance(1);
  EXPECT_EQ(window.buyTradePrice().current(), 103.0);
  EXPECT_EQ(window.quickBuyPrice(), 103.0);
  EXPECT_EQ(window.quickSellPrice(), 99.0);
}

TEST_P(ChartWindowOnBinanceTest, OlderPagesArePrependedAndALiveCandleTrimsTheSeriesTo1500) {
  ChartWindowController& window = open(QStringLiteral("chart_1"));
  ASSERT_TRUE(settle([&] { return loaded(window, StreamService::kKlineLimit) && subscribed("btcusdt@kline_15m"); }));
  for (size_t expected : {1000u, 1500u, 1600u}) {
    auto more = test::launch(window.loadMoreHistory());
    ASSERT_TRUE(settle([&] { return more->done; }));
    ASSERT_EQ(count(window), expected);
    EXPECT_FALSE(window.isLoadingMore().current());
  }
  EXPECT_EQ(window.klines().current()->front().timestamp, rows.front().openTime);
  EXPECT_TRUE(std::is_sorted(window.klines().current()->begin(), window.klines().current()->end(),
                             [](const KLineEntity& a, const KLineEntity& b) { return a.timestamp < b.timestamp; }));
  // The exchange has nothing older: history ends.
  auto end = test::launch(window.loadMoreHistory());
  ASSERT_TRUE(settle([&] { return end->done; }));
  EXPECT_FALSE(window.hasMoreHistory().current());
  EXPECT_EQ(count(window), 1600u);
  EXPECT_TRUE(alerts->shown.empty());

  ASSERT_TRUE(push(kline(kNewest + kQuarter, 300)));
  ASSERT_TRUE(settle([&] { return window.klines().current()->back().timestamp == kNewest + kQuarter; }));
  EXPECT_EQ(count(window), size_t(ChartWindowController::kSeriesLimit));
  EXPECT_EQ(window.klines().current()->front().timestamp, kNewest - qint64(ChartWindowController::kSeriesLimit - 2) * kQuarter);
}

TEST_P(ChartWindowOnBinanceTest, AnOlderPageOfThePreviousIntervalIsDroppedAfterAnIntervalChange) {
  ChartWindowController& window = open(QStringLiteral("chart_1"));
  ASSERT_TRUE(settle([&] { return loaded(window, StreamService::kKlineLimit) && subscribed("btcusdt@kline_15m"); }));
  const qint64 first = window.klines().current()->front().timestamp;
  // The older page of 15-minute candles is held on the wire.
  binance.failNext(GetParam().klinePath,
                   test::HttpAnswer::json(test::binanceKlineAnswer(storedCandles(first - kQuarter, kQuarter, 200))).held());
  auto more = test::launch(window.loadMoreHistory());
  ASSERT_TRUE(pumpUntil([&] { return binance.http().heldCount() == 1; }));
  auto change = test::launch(window.changeInterval(QStringLiteral(" 1H ")));
  EXPECT_EQ(window.interval(), "1h");
  EXPECT_EQ(window.intervalValue().current(), "1h");
  ASSERT_TRUE(settle([&] { return change->done && subscribed("btcusdt@kline_1h"); }));
  ASSERT_EQ(count(window), size_t(StreamService::kKlineLimit));
  EXPECT_EQ(window.klines().current()->back().timestamp, kNewestHour);
  binance.http().releaseHeld();
  ASSERT_TRUE(settle([&] { return more->done; }));
  ASSERT_EQ(count(window), size_t(StreamService::kKlineLimit)) << "the 15-minute page is not glued to hours";
  EXPECT_EQ(window.klines().current()->front().timestamp, kNewestHour - 499 * kHour);
  EXPECT_FALSE(window.isLoadingMore().current());
  ASSERT_TRUE(settle([&] { return !subscribed("btcusdt@kline_15m"); }));
  EXPECT_EQ(hub->klineRefCount("BTCUSDT", "15m"), 0);
  EXPECT_EQ(hub->klineRefCount("BTCUSDT", "1h"), 1);
  // The same interval in another letter case changes nothing.
  auto same = test::launch(window.changeInterval(QStringLiteral("1H")));
  EXPECT_TRUE(same->done);
  EXPECT_FALSE(window.isLoading().current());
}

TEST_P(ChartWindowOnBinanceTest, TwoWindowsOnOneSymbolShareTheStreamAndTheLastCloseReleasesIt) {
  ChartWindowController& a = open(QStringLiteral("chart_a"));
  ChartWindowController& b = open(QStringLiteral("chart_b"));
  ASSERT_NE(&a, &b);
  ASSERT_TRUE(settle([&] {
    return loaded(a, StreamService::kKlineLimit) && loaded(b, StreamService::kKlineLimit) &&
           subscribed("btcusdt@kline_15m");
  }));
  EXPECT_EQ(hub->klineRefCount("BTCUSDT", "15m"), 2);
  a.toggleQuickTrade();
  EXPECT_FALSE(a.showQuickTrade().current());
  EXPECT_TRUE(b.showQuickTrade().current()) << "each window its own state";

  close(QStringLiteral("chart_a"));
  ASSERT_TRUE(settle([&] { return hub->klineRefCount("BTCUSDT", "15m") == 1; }));
  ASSERT_TRUE(push(kline(kNewest + kQuarter, 260)));
  ASSERT_TRUE(settle([&] { return b.klines().current()->back().close == 260.0; }));
  EXPECT_TRUE(subscribed("btcusdt@kline_15m"));

  close(QStringLiteral("chart_b"));
  ASSERT_TRUE(settle([&] { return !subscribed("btcusdt@kline_15m"); }));
  EXPECT_EQ(hub->klineRefCount("BTCUSDT", "15m"), 0);
}

TEST_P(ChartWindowOnBinanceTest, ClosingDuringALoadLeavesTheSeriesAndOnlyReleasesTheStream) {
  ChartWindowController& window = open(QStringLiteral("chart_1"));
  ASSERT_TRUE(settle([&] { return subscribed("btcusdt@kline_15m") && hub->klineRefCount("BTCUSDT", "15m") == 1; }));
  ASSERT_TRUE(settle([&] { return loaded(window, StreamService::kKlineLimit); }));
  binance.failNext(GetParam().klinePath, test::HttpAnswer::json(test::binanceKlineAnswer({})).held());
  auto refresh = test::launch(window.refreshChartData());
  ASSERT_TRUE(pumpUntil([&] { return binance.http().heldCount() == 1; }));
  close(QStringLiteral("chart_1"));
  binance.http().releaseHeld();
  ASSERT_TRUE(settle([&] { return refresh->done && !subscribed("btcusdt@kline_15m"); }));
  EXPECT_EQ(hub->klineRefCount("BTCUSDT", "15m"), 0);
  EXPECT_FALSE(refresh->error);
}

TEST_P(ChartWindowOnBinanceTest, AnOlderPageThatCannotBeAskedShowsItsErrorAndKeepsTheSeries) {
  ChartWindowController& window = open(QStringLiteral("chart_1"));
  ASSERT_TRUE(settle([&] { return loaded(window, StreamService::kKlineLimit) && subscribed("btcusdt@kline_15m"); }));
  const KLineSeries before = window.klines().current();
  QWidget body;  // the window body the alert belongs to
  window.setViewContext(&body);
  // The request cannot start: the service that asks the exchange is gone.
  ServiceRegistry::instance().remove<StreamService>({}, true);
  auto more = test::launch(window.loadMoreHistory());
  ASSERT_TRUE(settle([&] { return more->done; }));
  EXPECT_FALSE(more->error);
  ASSERT_EQ(alerts->shown.size(), 1u);
  const AppAlert& alert = alerts->shown[0].alert;
  EXPECT_EQ(alert.type, AppAlertType::error);
  EXPECT_EQ(alert.resolvedTitle(), QStringLiteral("operation_failed"));
  EXPECT_TRUE(alert.message.startsWith(QStringLiteral("加载更早的K线失败："))) << alert.message.toStdString();
  EXPECT_TRUE(alert.message.contains(QStringLiteral("StreamService"))) << "the error's own text follows";
  EXPECT_EQ(alerts->shown[0].context, &body);
  EXPECT_EQ(window.klines().current(), before) << "the series is left as it was";
  EXPECT_FALSE(window.isLoadingMore().current());
  EXPECT_TRUE(window.hasMoreHistory().current()) << "the next scroll asks again";
}

// Scrolling back through the stored history with the exchange failing on
// the way: a failed page is said and asked again on the next scroll, and
// only the exchange's empty answer ends the history.
TEST_P(ChartWindowOnBinanceTest, AFailedOlderPageIsSaidAndAskedAgainUntilTheExchangeHasNone) {
  ChartWindowController& window = open(QStringLiteral("chart_1"));
  ASSERT_TRUE(settle([&] { return loaded(window, StreamService::kKlineLimit) && subscribed("btcusdt@kline_15m"); }));
  QWidget body;
  window.setViewContext(&body);
  const struct {
    const char* name;
    test::HttpAnswer answer;
  } faults[] = {
      {"server error", BinanceImitation::error(500, -1000, QStringLiteral("An unknown error"))},
      {"network down", test::HttpAnswer::dropped()},
  };
  size_t shown = StreamService::kKlineLimit;
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault.name);
    const KLineSeries before = window.klines().current();
    const qint64 first = before->front().timestamp;
    // Down for every attempt of the stream service, the client and Qt.
    binance.failNext(GetParam().klinePath, fault.answer, 1000);
    auto failing = test::launch(window.loadMoreHistory());
    ASSERT_TRUE(settle([&] { return failing->done; }));
    EXPECT_FALSE(failing->error);
    EXPECT_EQ(window.klines().current(), before);
    EXPECT_FALSE(window.isLoadingMore().current());
    EXPECT_TRUE(window.hasMoreHistory().current()) << "a failed page ends no history";
    EXPECT_TRUE(window.model().olderHistoryFailed().current()) << "the chart says it";
    EXPECT_TRUE(alerts->shown.empty());
    const QString asked = QStringLiteral("endTime=") + QString::number(first - 1);
    for (const QString& line : diagnostics.lines()) {
      EXPECT_FALSE(line.contains(asked)) << line.toStdString();
    }

    // The network is back: the next scroll asks the same page and shows it.
    binance.failNext(GetParam().klinePath, fault.answer, 0);
    const qsizetype requests = binance.http().requestsTo(GetParam().klinePath).size();
    auto next = test::launch(window.loadMoreHistory());
    ASSERT_TRUE(settle([&] { return next->done; }));
    EXPECT_EQ(binance.http().requestsTo(GetParam().klinePath).size(), requests + 1);
    EXPECT_EQ(binance.http().requestsTo(GetParam().klinePath).last().query.queryItemValue(QStringLiteral("endTime")),
              QString::number(first - 1));
    shown += StreamService::kKlineLimit;
    EXPECT_EQ(count(window), shown);
    EXPECT_EQ(window.klines().current()->front().timestamp, first - qint64(StreamService::kKlineLimit) * kQuarter);
    EXPECT_FALSE(window.model().olderHistoryFailed().current()) << "the loaded page takes the line away";
  }

  // The rest of the stored history, then the exchange's empty answer.
  auto rest = test::launch(window.loadMoreHistory());
  ASSERT_TRUE(settle([&] { return rest->done; }));
  EXPECT_EQ(count(window), size_t(kStored));
  EXPECT_TRUE(window.hasMoreHistory().current());
  auto end = test::launch(window.loadMoreHistory());
  ASSERT_TRUE(settle([&] { return end->done; }));
  EXPECT_FALSE(window.hasMoreHistory().current()) << "an empty answer is the start of the history";
  EXPECT_FALSE(window.model().olderHistoryFailed().current());
  EXPECT_EQ(count(window), size_t(kStored));
  EXPECT_TRUE(alerts->shown.empty());
}

// A strategy mounted and running on the window's symbol and market keeps
// the hub's candle subscription when the window closes, through the real
// live runtime manager; its stop gives the subscription back.
struct MountCase {
  const char* name;
  const char* mountSymbol;
  bool keptAtClose;
};

TEST_P(ChartWindowOnBinanceTest, ARunningMountKeepsTheClosedWindowsCandleStreamUntilItStops) {
  const MountCase cases[] = {
      {"the window's symbol", "BTCUSDT", true},
      {"another symbol", "ETHUSDT", false},
  };
  for (const MountCase& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.path();
    auto store =
        std::make_unique<BlueprintTradeMountService>([path]() -> QCoro::Task<QString> { co_return QString(path); });
    test::FakeRuntimeGateway gateway;
    BlueprintLiveRuntimeManager::Options options;
    options.gateway = &gateway;
    options.services = std::make_shared<test::NoOrderServices>();
    options.bindingServices = std::make_shared<test::ManagerBindingServices>();
    options.logFolder = [path]() -> QCoro::Task<QString> { co_return QString(path); };
    BlueprintLiveRuntimeManager& manager =
        ServiceRegistry::instance().put(std::make_unique<BlueprintLiveRuntimeManager>(*store, options));
    const BlueprintDocumentPtr document = test::trendTemplate();
    ASSERT_TRUE(document);
    BlueprintTradeMount mount;
    mount.id = QStringLiteral("m1");
    mount.blueprintId = document->id();
    mount.symbol = QString::fromLatin1(c.mountSymbol);
    mount.marketType = GetParam().type == QLatin1String("Futures") ? BlueprintTradeMountMarketType::futures
                                                                     : BlueprintTradeMountMarketType::spot;
    mount.createdAtMs = time->nowMs();

    ChartWindowController& window = open(QStringLiteral("chart_1"));
    ASSERT_TRUE(settle([&] { return loaded(window, StreamService::kKlineLimit) && subscribed("btcusdt@kline_15m"); }));
    auto start = test::launch(manager.startMount(document, mount, false));
    ASSERT_TRUE(settle([&] { return start->done; }));
    ASSERT_TRUE(start->value.value_or(false));

    close(QStringLiteral("chart_1"));
    if (c.keptAtClose) {
      // Nothing is asked of the hub: the stream stays on the wire.
      settle([] { return false; });
      EXPECT_EQ(hub->klineRefCount("BTCUSDT", "15m"), 1);
      EXPECT_TRUE(subscribed("btcusdt@kline_15m"));
      auto stop = test::launch(manager.stopMount(QStringLiteral("m1")));
      ASSERT_TRUE(settle([&] { return stop->done; }));
    }
    ASSERT_TRUE(settle([&] { return !subscribed("btcusdt@kline_15m"); }));
    EXPECT_EQ(hub->klineRefCount("BTCUSDT", "15m"), 0);
    if (!c.keptAtClose) {
      auto stop = test::launch(manager.stopMount(QStringLiteral("m1")));
      ASSERT_TRUE(settle([&] { return stop->done; }));
    }
    ServiceRegistry::instance().remove<BlueprintLiveRuntimeManager>({}, true);
    test::pumpPending();
  }
}

INSTANTIATE_TEST_SUITE_P(Markets, ChartWindowOnBinanceTest,
                         ::testing::Values(MarketCase{"spot", "Spot", std::nullopt, BinanceMarket::Spot,
                                                      "/api/v3/klines"},
                                           MarketCase{"futures", "Futures", QStringLiteral("USDT"),
                                                      BinanceMarket::UsdtFutures, "/fapi/v1/klines"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kw
