#include "pages/main/controllers/home_controller.h"

#include "common/services/order/order_service.h"
#include "common/services/settings/config_service.h"
#include "common/trading/chart_window_model.h"
#include "common/trading/home_presentation_bridge_service.h"
#include "common/trading/trading_snapshot_bridge_service.h"
#include "common/utils/app_alert_dialog.h"
#include "common/values/app_constants.h"
#include "foundation/diagnostics.h"
#include "foundation/service_registry.h"
#include "support/recorded_alerts.h"

#include <gtest/gtest.h>

#include <coroutine>
#include <memory>
#include <stdexcept>
#include <vector>

namespace kw {
namespace {

using Identity = HomeController::ChartIdentity;

// One candle fetch the test answers when it likes, in any order.
struct HeldFetch {
  QString symbol;
  QString interval;
  std::optional<qint64> endTime;
  std::coroutine_handle<> waiter;
  std::vector<KLineEntity> answer;
  bool failed = false;
  bool ready = false;

  // The awaiter: the coroutine machinery may copy it, so it only points
  // at the fetch.
  struct Wait {
    HeldFetch* fetch;
    bool await_ready() const { return fetch->ready; }
    void await_suspend(std::coroutine_handle<> handle) { fetch->waiter = handle; }
    std::vector<KLineEntity> await_resume() {
      if (fetch->failed) throw std::runtime_error("exchange said no");
      return fetch->answer;
    }
  };
  void complete(std::vector<KLineEntity> candles) {
    answer = std::move(candles);
    resume();
  }
  void fail() {
    failed = true;
    resume();
  }
  void resume() {
    ready = true;
    if (auto handle = std::exchange(waiter, {})) handle.resume();
  }
};

std::vector<KLineEntity> candles(std::initializer_list<qint64> times) {
  std::vector<KLineEntity> out;
  for (qint64 t : times) {
    KLineEntity k;
    k.timestamp = t;
    k.open = k.high = k.low = double(t);
    k.close = double(t) + 0.5;
    out.push_back(k);
  }
  return out;
}

class HomeControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& r = ServiceRegistry::instance();
    r.reset();
    config = &r.put(std::make_unique<ConfigService>());
    r.put(std::make_unique<OrderService>());
    r.put(std::make_unique<TradingSnapshotBridgeService>());
    bridge = &r.put(std::make_unique<HomePresentationBridgeService>());
    AppConstants::apiAccount().assign({});
    AppAlertDialog::installPresenter(alerts);
    config->marketMode().set(QStringLiteral("Spot"));
    config->chartSymbols().assign({});
    config->futuresChartSymbols().assign({});
    controller = std::make_unique<HomeController>(feeds());
    controller->onInit();
  }
  void TearDown() override {
    controller->onClose();
    controller.reset();
    AppAlertDialog::installPresenter(nullptr);
    AppConstants::apiAccount().assign({});
    ServiceRegistry::instance().reset();
  }

  HomeChartFeeds feeds() {
    HomeChartFeeds f;
    f.fetchKline = [this](QString symbol, QString interval, QString, QString,
                          std::optional<qint64> endTime) -> QCoro::Task<std::vector<KLineEntity>> {
      auto held = std::make_shared<HeldFetch>();
      held->symbol = symbol;
      held->interval = interval;
      held->endTime = endTime;
      fetches.push_back(held);
      co_return co_await HeldFetch::Wait{held.get()};
    };
    f.subscribeKline = [this](const QString& s, const QString& i) { streams.push_back(QStringLiteral("+") + s + u'@' + i); };
    f.unsubscribeKline = [this](const QString& s, const QString& i) { streams.push_back(QStringLiteral("-") + s + u'@' + i); };
    f.flushPendingRealtimeKlines = [this](ChartWindowModel&) { ++flushes; };
    f.retainIfStrategyRunning = [this](const QString& s, const QString& i, const QString&) {
      return retained.contains(s + u'@' + i);
    };
    return f;
  }

  void open(const char* symbol, const char* interval = "15m", const char* type = "Spot",
            std::optional<QString> mode = std::nullopt, std::optional<QString> extra = std::nullopt) {
    const auto [prefix, suffix] = HomeController::splitDefaultSymbol(QString::fromLatin1(symbol), false);
    controller->openChartWindow({.symbol = QString::fromLatin1(symbol), .prefix = prefix, .suffix = suffix,
                                 .type = QString::fromLatin1(type), .mode = std::move(mode), .extra = std::move(extra),
                                 .interval = QString::fromLatin1(interval)});
  }
  ChartWindowModel& chart(size_t i) { return *controller->chartWindows.at(i); }
  QStringList keys() {
    QStringList out;
    for (const auto& c : controller->chartWindows.items()) out << controller->chartWindowKey(*c);
    return out;
  }
  // Answers every fetch still held, oldest first.
  void answerAll(const std::vector<KLineEntity>& answer) {
    for (auto& f : fetches) {
      if (!f->ready) f->complete(answer);
    }
  }

  ConfigService* config = nullptr;
  HomePresentationBridgeService* bridge = nullptr;
  std::shared_ptr<test::RecordedAlerts> alerts = std::make_shared<test::RecordedAlerts>();
  std::unique_ptr<HomeController> controller;
  std::vector<std::shared_ptr<HeldFetch>> fetches;
  QStringList streams;
  QSet<QString> retained;
  int flushes = 0;
};

TEST_F(HomeControllerTest, WindowKeysNormaliseTheIdentityAndKeepTheMonthsCapital) {
  const struct {
    Identity identity;
    const char* key;
  } cases[] = {
      {{.symbol = "btcusdt", .prefix = " btc ", .suffix = "usdt", .interval = "15M"}, "BTCUSDT|BTC|USDT|SPOT||15m|"},
      {{.symbol = "ETHUSDT", .prefix = "ETH", .suffix = "USDT", .type = "Futures", .mode = " usdt ", .interval = "1M"},
       "ETHUSDT|ETH|USDT|FUTURES|USDT|1M|"},
      {{.symbol = "ETHUSDT", .prefix = "ETH", .suffix = "USDT", .tag = Value(QStringLiteral("Perpetual")),
        .extra = " Second ", .interval = "1H"},
       "ETHUSDT|ETH|USDT|SPOT||1h|Second"},
  };
  for (const auto& c : cases) {
    const Identity& i = c.identity;
    EXPECT_EQ(HomeController::windowKey(i.symbol, i.prefix, i.suffix, i.type, i.mode, i.interval, i.extra),
              QString::fromLatin1(c.key));
  }
}

TEST_F(HomeControllerTest, OpeningTheSameChartAgainOnlyBringsItToTheTop) {
  controller->openChartWindow({.symbol = "btcusdt", .prefix = " btc ", .suffix = "usdt", .interval = "15M"});
  open("ETHUSDT");
  controller->openChartWindow({.symbol = "BTCUSDT", .prefix = "BTC", .suffix = "USDT",
                               .tag = Value(QStringLiteral("another tag")), .interval = "15m"});
  EXPECT_EQ(keys(), (QStringList{"ETHUSDT|ETH|USDT|SPOT||15m|", "BTCUSDT|BTC|USDT|SPOT||15m|"}));
  EXPECT_EQ(controller->activeChartWindowKey.current(), QStringLiteral("BTCUSDT|BTC|USDT|SPOT||15m|"));
  EXPECT_EQ(fetches.size(), 2u) << "bringing a chart to the top reloads nothing";
  EXPECT_EQ(streams, (QStringList{"+BTCUSDT@15m", "+ETHUSDT@15m"}));

  open("BTCUSDT", "15m", "Spot", std::nullopt, QStringLiteral("second"));
  open("BTCUSDT", "15m", "Spot", QStringLiteral("USDT"));  // a spot chart carries no mode
  EXPECT_EQ(controller->chartWindows.size(), 3u);
  EXPECT_EQ(keys().back(), QStringLiteral("BTCUSDT|BTC|USDT|SPOT||15m|"));
}

TEST_F(HomeControllerTest, NewChartsCascadeAndAnIntervalOutsideTheTableOpensNothing) {
  EXPECT_EQ(HomeController::defaultOffset(0), QPointF(40, 40));
  EXPECT_EQ(HomeController::defaultOffset(1), QPointF(64, 60));
  EXPECT_EQ(HomeController::defaultOffset(8), QPointF(52, 60));
  open("BTCUSDT");
  open("ETHUSDT");
  EXPECT_EQ(chart(1).position().current(), QPointF(64, 60));
  EXPECT_EQ(chart(1).size().current(), QSizeF(560, 360));

  const CapturedDiagnostics lines;
  open("SOLUSDT", "7m");
  open("SOLUSDT", "");
  EXPECT_EQ(controller->chartWindows.size(), 2u);
  EXPECT_EQ(lines.count("is not one of the exchange's"), 2);
}

TEST_F(HomeControllerTest, ActivityMovesOnCloseAndMinimise) {
  open("BTCUSDT");
  open("ETHUSDT");
  open("SOLUSDT");
  controller->minimizeChartWindow(chart(0));
  // Closing the active chart activates the last one, minimised or not.
  controller->closeChartWindow({.symbol = "SOLUSDT", .prefix = "SOL", .suffix = "USDT", .interval = "15m"});
  EXPECT_EQ(controller->activeChartWindowKey.current(), QStringLiteral("ETHUSDT|ETH|USDT|SPOT||15m|"));
  EXPECT_EQ(streams.back(), QStringLiteral("-SOLUSDT@15m"));

  controller->isChartMaximized.set(true);
  controller->minimizeChartWindow(chart(1));  // ETH, the active one; BTC is minimised too
  EXPECT_FALSE(controller->isChartMaximized.current());
  EXPECT_EQ(controller->activeChartWindowKey.current(), QString()) << "every chart is minimised";
  EXPECT_EQ(controller->minimizeRequestVersion.current(), 2);
  EXPECT_EQ(controller->minimizeRequestKey.current(), QStringLiteral("ETHUSDT|ETH|USDT|SPOT||15m|"));
  controller->minimizeChartWindow(chart(1));
  EXPECT_EQ(controller->minimizeRequestVersion.current(), 2) << "an already minimised chart posts nothing";

  controller->restoreChartWindow(chart(0));
  controller->restoreChartWindow(chart(0));  // restore does not ask whether it was minimised
  EXPECT_EQ(controller->restoreRequestVersion.current(), 2);
  EXPECT_FALSE(chart(0).minimized().current());
  EXPECT_EQ(controller->activeChartWindowKey.current(), QStringLiteral("BTCUSDT|BTC|USDT|SPOT||15m|"));

  controller->closeChartWindow({.symbol = "BTCUSDT", .prefix = "BTC", .suffix = "USDT", .interval = "15m"});
  controller->closeChartWindow({.symbol = "ETHUSDT", .prefix = "ETH", .suffix = "USDT", .interval = "15m"});
  EXPECT_TRUE(controller->chartWindows.empty());
  EXPECT_EQ(controller->activeChartWindowKey.current(), QString());
}

TEST_F(HomeControllerTest, AStreamARunningStrategyReadsStaysOpenWhenItsChartCloses) {
  open("BTCUSDT");
  retained.insert(QStringLiteral("BTCUSDT@15m"));
  controller->closeChartWindow({.symbol = "BTCUSDT", .prefix = "BTC", .suffix = "USDT", .interval = "15m"});
  EXPECT_EQ(streams, QStringList{"+BTCUSDT@15m"});
}

TEST_F(HomeControllerTest, DefaultChartsSplitSymbolsByTheirQuoteAndSkipWhatCannotOpen) {
  config->chartSymbols().assign({QStringLiteral("ETHBTC"), QStringLiteral("BTCUSDT"), QStringLiteral("ABC")});
  const CapturedDiagnostics lines;
  controller->onReady();
  EXPECT_EQ(keys(), (QStringList{"ETHBTC|ETH|BTC|SPOT||15m|", "BTCUSDT|BTC|USDT|SPOT||15m|"}));
  EXPECT_EQ(lines.count("default chart skipped"), 1);
  EXPECT_EQ(controller->activeChartWindowKey.current(), QStringLiteral("BTCUSDT|BTC|USDT|SPOT||15m|"));
  EXPECT_EQ(controller->arrangeRequestVersion.current(), 1);
  controller->onReady();
  EXPECT_EQ(controller->chartWindows.size(), 2u) << "the defaults open once";

  config->marketMode().set(QStringLiteral("Futures"));
  config->futuresChartSymbols().assign(
      {Value::object({{QStringLiteral("symbol"), QStringLiteral("BTCUSDT")}, {QStringLiteral("mode"), QStringLiteral("USDT")}}),
       Value::object({{QStringLiteral("symbol"), QStringLiteral("ETHUSDT")}}),
       Value::object({{QStringLiteral("symbol"), QStringLiteral("SOLUSDT")}, {QStringLiteral("mode"), QStringLiteral("USDT")}})});
  controller->requestColumnArrangeWindows();
  auto reset = controller->resetChartsForMode();
  EXPECT_EQ(keys(), (QStringList{"BTCUSDT|BTC|USDT|FUTURES|USDT|15m|", "SOLUSDT|SOL|USDT|FUTURES|USDT|15m|"}));
  EXPECT_EQ(controller->activeChartWindowKey.current(), QStringLiteral("SOLUSDT|SOL|USDT|FUTURES|USDT|15m|"));
  EXPECT_EQ(controller->arrangeMode.current(), ChartWindowArrangeMode::grid);
  EXPECT_EQ(controller->arrangeRequestVersion.current(), 3);
  EXPECT_TRUE(streams.contains(QStringLiteral("-ETHBTC@15m")));
}

TEST_F(HomeControllerTest, OnlyTheNewestHistoryLoadApplies) {
  open("BTCUSDT");
  ChartWindowModel& c = chart(0);
  EXPECT_TRUE(c.loading().current());
  auto second = controller->refreshChartData(c);
  fetches[1]->complete(candles({100, 200}));
  EXPECT_EQ(c.klines().current()->size(), 2u);
  EXPECT_FALSE(c.loading().current());
  EXPECT_EQ(c.lastPrice().current(), 200.5);
  EXPECT_EQ(flushes, 1);

  auto third = controller->refreshChartData(c);
  EXPECT_TRUE(c.loading().current());
  fetches[0]->complete(candles({1}));  // the first load's answer arrives last of all
  EXPECT_EQ(c.klines().current()->size(), 2u);
  EXPECT_TRUE(c.loading().current()) << "an old answer leaves the newer load's state alone";
  fetches[2]->complete({});
  EXPECT_TRUE(c.klines().current()->empty()) << "an ordinary refresh that fetched nothing empties the chart";
  EXPECT_FALSE(c.loading().current());
}

TEST_F(HomeControllerTest, SilentRepairsShowNoLoadingAndNeverBlankAChart) {
  open("BTCUSDT");
  answerAll(candles({100, 200}));
  auto repair = controller->refreshChartData(chart(0), false, true);
  EXPECT_FALSE(chart(0).loading().current()) << "a chart with candles shows no loading state";
  fetches.back()->complete({});
  EXPECT_EQ(chart(0).klines().current()->size(), 2u);

  open("ETHUSDT");
  answerAll({});
  auto onEmpty = controller->refreshChartData(chart(1), false, true);
  EXPECT_TRUE(chart(1).loading().current()) << "an empty chart does";
  fetches.back()->fail();
  EXPECT_FALSE(chart(1).loading().current());
}

TEST_F(HomeControllerTest, OlderHistoryPrependsOnlyOlderCandlesAndRetriesAfterAFailure) {
  open("BTCUSDT");
  ChartWindowModel& c = chart(0);
  answerAll(candles({300, 400}));

  auto onlyNewer = controller->loadMoreHistory(c);
  EXPECT_EQ(fetches.back()->endTime, 299);
  fetches.back()->complete(candles({300, 400}));
  EXPECT_TRUE(c.hasMoreHistory().current());
  EXPECT_EQ(c.klines().current()->size(), 2u);

  auto failing = controller->loadMoreHistory(c);
  fetches.back()->fail();
  ASSERT_EQ(alerts->shown.size(), 1u);
  EXPECT_EQ(alerts->shown[0].alert.message, QStringLiteral("加载更早的K线失败：exchange said no"));
  EXPECT_EQ(alerts->shown[0].alert.resolvedTitle(), QStringLiteral("operation_failed"));
  EXPECT_TRUE(c.hasMoreHistory().current());
  EXPECT_FALSE(c.loadingMore().current());

  auto older = controller->loadMoreHistory(c);
  fetches.back()->complete(candles({100, 200, 300}));
  EXPECT_EQ(c.klines().current()->front().timestamp, 100);
  EXPECT_EQ(c.klines().current()->size(), 4u);

  auto end = controller->loadMoreHistory(c);
  fetches.back()->complete({});
  EXPECT_FALSE(c.hasMoreHistory().current());
  const size_t asked = fetches.size();
  auto none = controller->loadMoreHistory(c);
  EXPECT_EQ(fetches.size(), asked) << "a complete history asks nothing more";
}

TEST_F(HomeControllerTest, AnOlderPageAnsweringAfterANewerLoadIsDropped) {
  open("BTCUSDT");
  ChartWindowModel& c = chart(0);
  answerAll(candles({300, 400}));
  auto older = controller->loadMoreHistory(c);
  auto reload = controller->refreshChartData(c, false);
  fetches.back()->complete(candles({900, 1000}));
  fetches[1]->complete(candles({100, 200}));
  EXPECT_EQ(c.klines().current()->front().timestamp, 900) << "no gap between 200 and 900";
  EXPECT_FALSE(c.loadingMore().current());

  ChartWindowModel* zero = nullptr;
  open("ETHUSDT");
  zero = &chart(1);
  fetches.back()->complete(candles({0, 60}));
  auto atZero = controller->loadMoreHistory(*zero);
  EXPECT_FALSE(zero->hasMoreHistory().current()) << "a first candle at time 0 ends the history";
}

TEST_F(HomeControllerTest, AnIntervalChangeKeepsPlaceLookAndIndicators) {
  open("BTCUSDT");
  open("ETHUSDT");
  answerAll(candles({100}));
  ChartWindowModel& btc = chart(0);
  btc.position().set(QPointF(300, 120));
  btc.size().set(QSizeF(640, 400));
  btc.indicators().assign({ChartIndicator{QStringLiteral("MaRenderer"), QStringLiteral("MA")}});
  btc.quickTradeAmount().set(25);

  controller->changeChartInterval(QStringLiteral(" 15m "), btc);
  EXPECT_EQ(controller->chartWindows.at(0).get(), &btc) << "the same interval changes nothing";

  controller->changeChartInterval(QStringLiteral("1H"), btc);
  ChartWindowModel& next = chart(0);
  EXPECT_NE(&next, &btc);
  EXPECT_EQ(next.interval(), QStringLiteral("1h"));
  EXPECT_EQ(next.position().current(), QPointF(300, 120));
  EXPECT_EQ(next.size().current(), QSizeF(640, 400));
  EXPECT_EQ(next.indicators().items().size(), 1u);
  EXPECT_EQ(next.quickTradeAmount().current(), 25);
  EXPECT_EQ(controller->activeChartWindowKey.current(), QStringLiteral("ETHUSDT|ETH|USDT|SPOT||15m|"))
      << "an inactive chart does not become active";
  EXPECT_EQ(streams.mid(2), (QStringList{"-BTCUSDT@15m", "+BTCUSDT@1h"}));
  EXPECT_TRUE(next.loading().current());

  const CapturedDiagnostics lines;
  controller->changeChartInterval(QStringLiteral("7m"), next);
  EXPECT_EQ(chart(0).interval(), QStringLiteral("1h"));
  EXPECT_EQ(lines.count("interval not changed"), 1);

  controller->setActiveChartWindowKey(QString());
  controller->changeChartInterval(QStringLiteral("1M"), chart(0));
  EXPECT_EQ(controller->activeChartWindowKey.current(), QStringLiteral("BTCUSDT|BTC|USDT|SPOT||1M|"));

  controller->removeChartIndicatorFromWidget(QStringLiteral("MaRenderer"), chart(0));
  EXPECT_TRUE(chart(0).indicators().empty());
}

TEST_F(HomeControllerTest, ChartsFollowTheChartSettingsWithOneNotification) {
  open("BTCUSDT");
  open("ETHUSDT");
  Lifetime watching;
  int notified = 0;
  controller->chartWindows.changes([&](const auto&) { ++notified; }, watching);
  config->chartSettings().set(config->chartSettings().current().copyWith([](AppChartSettings& s) {
    s.pointerMode = ChartPointerMode::mouse;
    s.showTradeLines = true;
  }));
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(controller->pointerMode.current(), ChartPointerMode::mouse);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(chart(i).pointerMode().current(), ChartPointerMode::mouse);
    EXPECT_TRUE(chart(i).showTradeLines().current());
  }
}

TEST_F(HomeControllerTest, TheBridgeReachesTheBoardUntilItCloses) {
  open("BTCUSDT");
  open("ETHUSDT");
  ASSERT_TRUE(bridge->hasChartPresentation());
  EXPECT_EQ(bridge->chartWindowsSnapshot().size(), 2u);
  EXPECT_EQ(bridge->activeChartWindowKey(), QStringLiteral("ETHUSDT|ETH|USDT|SPOT||15m|"));
  EXPECT_TRUE(bridge->isChartWindowActive(chart(1)));
  controller->onClose();
  EXPECT_FALSE(bridge->hasChartPresentation());
  EXPECT_TRUE(controller->chartWindows.empty());
  EXPECT_TRUE(streams.contains(QStringLiteral("-BTCUSDT@15m")));
}

}  // namespace
}  // namespace kw
