#include "pages/main/controllers/home_controller.h"

#include "services/accounts/api_account_service.h"
#include "services/platform/order_platform_adapter.h"
#include "services/order/order_service.h"
#include "services/settings/order_config_service.h"
#include "services/system/audio_service.h"
#include "services/settings/config_service.h"
#include "trading/chart_window/chart_window_model.h"
#include "trading/presentation/home_presentation_bridge_service.h"
#include "trading/trade_lines/trading_snapshot_bridge_service.h"
#include "common/utils/app_alert_dialog.h"
#include "common/values/app_constants.h"
#include "foundation/diagnostics.h"
#include "foundation/service_registry.h"
#include "home_test_support.h"
#include "support/recorded_alerts.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    config = &test::registerHomeServices();
    bridge = &find<HomePresentationBridgeService>();
    AppAlertDialog::installPresenter(alerts);
    config->marketMode().set(QStringLiteral("Spot"));
    config->chartSymbols().assign({});
    config->futuresChartSymbols().assign({});
    controller = std::make_unique<HomeController>(feeds());
    controller->onInit();
  }
  void TearDown() override {
    controller->onClose();
    // A fetch the test never answered ends now, so no load stays suspended
    // past the test; the closed controller drops what it brings.
    for (auto& f : fetches) {
      if (!f->ready) f->fail();
    }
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
  EXPECT_TRUE(c.olderHistoryFailed().current()) << "the panel says it too";

  auto older = controller->loadMoreHistory(c);
  fetches.back()->complete(candles({100, 200, 300}));
  EXPECT_FALSE(c.olderHistoryFailed().current());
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
  bridge->openChartWindow({.symbol = "SOLUSDT", .prefix = "SOL", .suffix = "USDT"});
  EXPECT_EQ(keys().back(), QStringLiteral("SOLUSDT|SOL|USDT|SPOT||15m|"));
  bridge->changeChartIntervalByKey(chart(2), QStringLiteral("4h"));
  EXPECT_EQ(chart(2).interval(), QStringLiteral("4h"));
  bridge->requestColumnArrangeWindows();
  EXPECT_EQ(controller->arrangeMode.current(), ChartWindowArrangeMode::columnQueue);
  controller->onClose();
  EXPECT_FALSE(bridge->hasChartPresentation());
  EXPECT_TRUE(controller->chartWindows.empty());
  EXPECT_TRUE(streams.contains(QStringLiteral("-BTCUSDT@15m")));
}


TEST_F(HomeControllerTest, DividersMoveWithinTheirBoundsAsTheSpaceAllows) {
  // A page 1,000 wide: 999 usable; the left column stops at 999 - 220.
  HomeController::DividerBounds columns = controller->columnBounds(999);
  EXPECT_EQ(std::clamp(controller->leftPaneWidth.current(), columns.lower, columns.upper), 320);
  controller->updateLeftWidthFraction(900, 999);
  EXPECT_EQ(controller->leftPaneWidth.current(), 779);
  // 300 wide: the minimums scale down and the divider cannot move.
  columns = controller->columnBounds(299);
  EXPECT_NEAR(columns.lower, 121.2, 0.05);
  EXPECT_NEAR(columns.upper, 121.2, 0.05);

  const HomeController::DividerBounds right = controller->rightColumnBounds(600);
  EXPECT_EQ(right.lower * 600, 120);
  EXPECT_EQ(right.upper * 600, 480);
  EXPECT_EQ(std::clamp(controller->topHeightFraction.current(), right.lower, right.upper) * 600, 480);

  double resourceMin = 0;
  HomeController::DividerBounds left = controller->leftColumnBounds(1000, &resourceMin);
  EXPECT_DOUBLE_EQ(controller->resolveMarketPaneFraction(1000, left.lower, resourceMin), 0.65);
  controller->updateMarketPaneFraction(-100, 1000, left.lower, resourceMin);
  left = controller->leftColumnBounds(800, &resourceMin);
  EXPECT_DOUBLE_EQ(controller->resolveMarketPaneFraction(800, left.lower, resourceMin), 0.55)
      << "after a drag a new height keeps the dragged share";
  left = controller->leftColumnBounds(300, &resourceMin);
  EXPECT_DOUBLE_EQ(left.lower, left.upper) << "a 300 high column leaves the divider no room";
}

// An exchange that records each order and answers when the test says so.
class HeldAdapter : public OrderPlatformAdapter {
 public:
  explicit HeldAdapter(QString platform) : platform_(std::move(platform)) {}
  QString platform() const override { return platform_; }
  QCoro::Task<OrderResult> submitOrder(OrderAccount account, OrderRequest request) override {
    accounts.push_back(account.apiKey.reveal());
    requests.push_back(request);
    if (hold) {
      auto gate = std::make_shared<HeldFetch>();
      gates.push_back(gate);
      co_await HeldFetch::Wait{gate.get()};
    }
    co_return answer;
  }
  QCoro::Task<Value> cancelOrderByContext(OrderAccount, Value, TradePlatformService&) override { co_return Value::map(); }

  bool hold = false;
  OrderResult answer = OrderResult::ok(QStringLiteral("Binance"), std::nullopt, QStringLiteral("r1"));
  QStringList accounts;
  std::vector<OrderRequest> requests;
  std::vector<std::shared_ptr<HeldFetch>> gates;

 private:
  QString platform_;
};

class CountingAudio : public AudioService {
 public:
  void playError() override { ++errors; }
  void playOpenPosition() override { ++opens; }
  int errors = 0;
  int opens = 0;
};

class QuickTradeTest : public HomeControllerTest {
 protected:
  void SetUp() override {
    HomeControllerTest::SetUp();
    auto& r = ServiceRegistry::instance();
    r.put(std::make_unique<ApiAccountService>());
    auto sounds = std::make_unique<CountingAudio>();
    audio = sounds.get();
    r.put<AudioService>(std::move(sounds));
    leverage = &r.put(std::make_unique<OrderConfigService>());
    r.setNavigatorContext(&window);
    for (const OrderMarketType market : {OrderMarketType::futures, OrderMarketType::spot}) {
      auto adapter = std::make_shared<HeldAdapter>(QStringLiteral("Binance"));
      (market == OrderMarketType::futures ? futuresAdapter : spotAdapter) = adapter;
      find<OrderService>().registerAdapter(adapter, market);
    }
    config->futuresSymbolCatalog().assign({catalogRow("BTCUSDT", "USDT", 125), catalogRow("ETHUSDT", "USDT", 10),
                                           catalogRow("BTCUSD_PERP", "COIN", 0)});
    config->spotSymbolCatalog().assign({catalogRow("BTCUSDT", "", 0)});
    AppConstants::apiAccount().assign({account(1, 1, 0), account(2, 0, 1)});
  }
  void TearDown() override {
    ServiceRegistry::instance().setNavigatorContext(nullptr);
    HomeControllerTest::TearDown();
  }
  static Value catalogRow(const char* symbol, const char* mode, int maxLever) {
    Value row = Value::object({{QStringLiteral("platform"), QStringLiteral("Binance")},
                               {QStringLiteral("symbol"), QString::fromLatin1(symbol)},
                               {QStringLiteral("mode"), QString::fromLatin1(mode)}});
    if (maxLever > 0) row.insert(QStringLiteral("max_lever"), maxLever);
    return row;
  }
  static Value account(int id, int isDefault, int status) {
    return Value::object({{QStringLiteral("id"), id},
                          {QStringLiteral("platform"), QStringLiteral("Binance")},
                          {QStringLiteral("name"), QStringLiteral("acc%1").arg(id)},
                          {QStringLiteral("isDefault"), isDefault},
                          {QStringLiteral("status"), status},
                          {QStringLiteral("apiKey"), QStringLiteral("k%1").arg(id)},
                          {QStringLiteral("apiSecret"), QStringLiteral("s%1").arg(id)}});
  }
  ChartWindowModel& futuresChart(const char* symbol = "BTCUSDT", const char* suffix = "USDT",
                                 std::optional<QString> mode = QStringLiteral("USDT")) {
    const QString s = QString::fromLatin1(symbol);
    controller->openChartWindow({.symbol = s, .prefix = s.chopped(QString::fromLatin1(suffix).size()),
                                 .suffix = QString::fromLatin1(suffix), .type = QStringLiteral("Futures"),
                                 .mode = std::move(mode)});
    return *controller->chartWindows.items().back();
  }
  QStringList alertTexts() {
    QStringList out;
    for (const auto& a : alerts->shown) out << a.alert.message;
    return out;
  }

  test::ScopedLocale english{kLocaleEnUs};
  QObject window;
  CountingAudio* audio = nullptr;
  OrderConfigService* leverage = nullptr;
  std::shared_ptr<HeldAdapter> futuresAdapter;
  std::shared_ptr<HeldAdapter> spotAdapter;
};

TEST_F(QuickTradeTest, AFuturesTapSendsOneQuoteMarketOrderOnTheLoggedInAccount) {
  ChartWindowModel& chart = futuresChart();
  chart.quickTradeAmount().set(-5);  // falls back to 300 on futures
  chart.quickBuyPrice().set(50'000.0);
  leverage->lever().set(20);
  controller->submitQuickTradeOrder(chart, OrderSide::buy);
  ASSERT_EQ(futuresAdapter->requests.size(), 1u);
  const OrderRequest& sent = futuresAdapter->requests[0];
  EXPECT_EQ(futuresAdapter->accounts, QStringList{"k1"}) << "the logged-in (default) account, not the verified one";
  EXPECT_EQ(sent.symbol, QStringLiteral("BTCUSDT"));
  EXPECT_EQ(sent.type, OrderTypeKind::market);
  EXPECT_EQ(sent.side, OrderSide::buy);
  EXPECT_EQ(sent.referencePrice, 50'000.0);
  EXPECT_EQ(sent.mode, QStringLiteral("USDT"));
  EXPECT_FALSE(sent.price.has_value());
  QStringList extraKeys;
  for (const auto& [key, value] : sent.extra.asMap()) extraKeys << key;
  EXPECT_EQ(extraKeys.mid(0, 3), (QStringList{"dataSource", "quickTrade", "lever"}));
  EXPECT_EQ(sent.extra.value(QStringLiteral("lever")).toInt(), 20);
  EXPECT_EQ(audio->opens, 1);
  EXPECT_TRUE(alerts->shown.empty());
  EXPECT_FALSE(controller->isQuickTradeSubmitting(controller->chartWindowKey(chart)));
}

TEST_F(QuickTradeTest, ASpotOrderCarriesNoLeverNoModeAndTheSpotDefaultAmount) {
  controller->openChartWindow({.symbol = "BTCUSDT", .prefix = "BTC", .suffix = "USDT"});
  ChartWindowModel& chart = *controller->chartWindows.items().back();
  chart.quickTradeAmount().set(0);
  EXPECT_EQ(HomeController::resolveQuickTradeAmount(chart), 0.15);
  chart.lastPrice().set(30'000);
  controller->submitQuickTradeOrder(chart, OrderSide::sell);
  ASSERT_EQ(spotAdapter->requests.size(), 1u);
  EXPECT_FALSE(spotAdapter->requests[0].extra.asMap().contains(QStringLiteral("lever")));
  EXPECT_FALSE(spotAdapter->requests[0].mode.has_value());
  EXPECT_EQ(spotAdapter->requests[0].referencePrice, 30'000.0) << "no sell trade seen: the last price";
}

TEST_F(QuickTradeTest, EveryRefusalShowsItsWarningAndSendsNothing) {
  const struct {
    const char* name;
    std::function<ChartWindowModel&()> setUp;
    QString warning;
  } cases[] = {
      {"no account logged in",
       [this]() -> ChartWindowModel& {
         AppConstants::apiAccount().assign({account(1, 0, 0)});
         return futuresChart();
       },
       "no_available_accounts"},
      {"leverage above the pair's maximum",
       [this]() -> ChartWindowModel& {
         leverage->lever().set(20);
         return futuresChart("ETHUSDT");
       },
       "No available accounts: Current leverage 20x exceeds the maximum leverage 10x"},
      {"a pair the exchange does not list",
       [this]() -> ChartWindowModel& { return futuresChart("DOGEUSDT"); },
       "No available accounts: Unsupported futures pair: DOGEUSDT"},
      {"no rules of the exchange yet",
       [this]() -> ChartWindowModel& {
         config->futuresSymbolCatalog().assign({});
         return futuresChart();
       },
       "No available accounts: trading rules for BTCUSDT are not loaded yet"},
      {"no usable price",
       [this]() -> ChartWindowModel& { return futuresChart(); },
       "current_price_unavailable_cannot_place_order"},
  };
  const std::vector<Value> catalog = config->futuresSymbolCatalog().items();
  for (const auto& c : cases) {
    alerts->shown.clear();
    futuresAdapter->requests.clear();
    ChartWindowModel& chart = c.setUp();
    controller->submitQuickTradeOrder(chart, OrderSide::buy);
    EXPECT_TRUE(futuresAdapter->requests.empty()) << c.name;
    EXPECT_EQ(alertTexts(), QStringList{c.warning}) << c.name;
    EXPECT_EQ(alerts->shown.empty() ? AppAlertType::error : alerts->shown[0].alert.type, AppAlertType::warning) << c.name;
    AppConstants::apiAccount().assign({account(1, 1, 0), account(2, 0, 1)});
    leverage->lever().set(10);
    config->futuresSymbolCatalog().assign(catalog);
  }
  EXPECT_EQ(audio->errors, 0) << "warnings play no sound";
}

TEST_F(QuickTradeTest, ACoinMarginedChartFindsItsRowUnderTheCoinFamily) {
  ChartWindowModel& chart = futuresChart("BTCUSD_PERP", "USD", std::nullopt);
  EXPECT_TRUE(HomeController::resolveSymbolMetaForQuickTrade(chart, QStringLiteral("Binance")).has_value());
}

TEST_F(QuickTradeTest, OneOrderPerChartInFlightAndTheMaskStaysUntilTheLastEnds) {
  futuresAdapter->hold = true;
  ChartWindowModel& btc = futuresChart();
  btc.lastPrice().set(100);
  controller->openChartWindow({.symbol = "BTCUSDT", .prefix = "BTC", .suffix = "USDT", .type = "Futures",
                               .mode = QStringLiteral("USDT"), .extra = QStringLiteral("second")});
  ChartWindowModel& second = *controller->chartWindows.items().back();
  second.lastPrice().set(100);
  int masks = 0;
  Lifetime watching;
  config->fullMaskVisible().changes([&](const bool& visible) { masks += visible ? 1 : 0; }, watching);

  controller->submitQuickTradeOrder(btc, OrderSide::buy);
  controller->submitQuickTradeOrder(btc, OrderSide::sell);
  EXPECT_EQ(alertTexts(), QStringList{"order_submitting_please_wait"});
  controller->submitQuickTradeOrder(second, OrderSide::sell);
  ASSERT_EQ(futuresAdapter->gates.size(), 2u);
  futuresAdapter->answer = OrderResult::fail(QStringLiteral("Margin is insufficient."), QStringLiteral("Binance"),
                                             QStringLiteral("r2"));
  futuresAdapter->gates[0]->resume();
  EXPECT_TRUE(config->fullMaskVisible().current()) << "the other chart's order still runs";
  EXPECT_EQ(alertTexts().back(), QStringLiteral("Margin is insufficient."));
  EXPECT_EQ(alerts->shown.back().alert.resolvedTitle(), QStringLiteral("one_click_trade_order_failed"));
  futuresAdapter->answer = OrderResult::fail(QString(), QStringLiteral("Binance"), QStringLiteral("r3"));
  futuresAdapter->gates[1]->resume();
  EXPECT_FALSE(config->fullMaskVisible().current());
  EXPECT_EQ(alertTexts().back(), QStringLiteral("please_retry_later")) << "a failure without a message";
  EXPECT_EQ(audio->errors, 2);
  controller->submitQuickTradeOrder(btc, OrderSide::buy);
  EXPECT_EQ(futuresAdapter->gates.size(), 3u) << "the chart takes orders again";
  futuresAdapter->gates[2]->resume();

  ServiceRegistry::instance().remove<OrderService>({}, true);
  controller->submitQuickTradeOrder(btc, OrderSide::buy);
  EXPECT_EQ(alertTexts().back(), QStringLiteral("order_request_exception_retry"));
  EXPECT_FALSE(config->fullMaskVisible().current());
}

}  // namespace
}  // namespace kw
