// The home board end to end: the controller over the real market-data hub,
// StreamService, BinanceService and order service, the exchange table
// pointed at the loopback Binance.
#include "pages/main/controllers/home_controller.h"

#include "services/accounts/account_user_ws_service.h"
#include "services/accounts/api_account_service.h"
#include "exchanges/binance/binance_service.h"
#include "services/market_data/stream_service.h"
#include "services/market_data/web_socket_stream_service.h"
#include "services/order/order_service.h"
#include "services/settings/config_chart_toolbar_settings.h"
#include "services/settings/config_service.h"
#include "services/settings/order_config_service.h"
#include "services/system/audio_service.h"
#include "services/scoped_service_bindings.h"
#include "trading/chart_window/chart_window_model.h"
#include "trading/presentation/home_presentation_bridge_service.h"
#include "trading/trade_lines/trading_snapshot_bridge_service.h"
#include "common/utils/app_alert_dialog.h"
#include "common/utils/chart_toolbar_settings.h"
#include "common/values/app_constants.h"
#include "kit/components/chart/chart_context_menu.h"
#include "kit/style/kit_color.h"
#include "kit/widgets/menus/context_menu_host.h"
#include "kit/widgets/kit_test_support.h"
#include "kit/widgets/kit_window_shell.h"
#include "foundation/diagnostics.h"
#include "foundation/service_registry.h"
#include "kit/widgets/text_widget.h"
#include "pages/main/home/chart_board_layout.h"
#include "pages/main/home/chart_board_panel.h"
#include "pages/main/home/chart_window_board.h"
#include "pages/main/home/home_chart_area.h"
#include "pages/main/home/home_page.h"
#include "pages/window/chart/chart_window_chart_view.h"
#include "pages/window/chart/chart_window_panel.h"
#include "support/binance/market_fixture.h"
#include "support/golden_image.h"
#include "support/loopback.h"
#include "support/recorded_alerts.h"
#include "support/scoped_locale.h"

#include <QAbstractAnimation>
#include <QPalette>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <optional>

namespace kw {
namespace {

using test::BinanceKline;
using test::BinanceMarket;

constexpr qint64 kQuarter = test::kQuarterMs;
// The newest stored candle opens at the last quarter hour before the manual clock's start.
constexpr qint64 kNewest = 1'699'999'200'000;
constexpr int kStored = 700;  // more than one page of 500
const QByteArray kKey = "home-e2e-key-93c1";
const QByteArray kSecret = "home-e2e-secret-5d07";
const QStringList kSymbols{"BTCUSDT", "ETHUSDT", "SOLUSDT", "BNBUSDT"};

BinanceKline kline(qint64 openTime, double close) { return test::binanceCandle(openTime, close); }

// Fixed candles: each symbol its own price level, a small saw tooth.
QList<BinanceKline> storedCandles(int level) {
  return test::sawToothCandles(kNewest, kStored, 100.0 * level, kQuarter, 1.5, -2.5);
}

class QuietAudio : public AudioService {
 public:
  void playError() override {}
  void playOpenPosition() override {}
};

struct MarketCase {
  const char* name;
  QString mode;  // the market mode
  BinanceMarket market;
  QString keySuffix;  // the window key's market part
};

class HomeOnBinanceTest : public test::BinanceMarketTest<::testing::TestWithParam<MarketCase>> {
 protected:
  void SetUp() override {
    BinanceMarketTest::SetUp();
    auto& r = ServiceRegistry::instance();
    orders = test::putBoardServices().orders;
    r.put(std::make_unique<ApiAccountService>());
    r.put<AudioService>(std::make_unique<QuietAudio>());
    lever = &r.put(std::make_unique<OrderConfigService>());
    orders->onInit();
    AppAlertDialog::installPresenter(alerts);
    r.setNavigatorContext(&window);

    config->defaultDataSource().set(QStringLiteral("Binance"));
    config->chartSymbols().assign(std::vector<QString>(kSymbols.begin(), kSymbols.end()));
    ValueList futures;
    for (const QString& s : kSymbols) {
      futures.push_back(Value::object({{QStringLiteral("symbol"), s}, {QStringLiteral("mode"), QStringLiteral("USDT")}}));
    }
    config->futuresChartSymbols().assign(futures);
    for (BinanceMarket market : {BinanceMarket::Spot, BinanceMarket::UsdtFutures}) {
      for (int i = 0; i < kSymbols.size(); ++i) {
        stored[kSymbols[i]] = storedCandles(i + 1);
        binance.setKlines(market, kSymbols[i], "15m", stored[kSymbols[i]]);
      }
    }
    config->marketMode().set(GetParam().mode);
    controller = &r.put(std::make_unique<HomeController>());
    controller->onInit();
  }
  void TearDown() override {
    const QString output = diagnostics.joined();
    EXPECT_FALSE(output.contains(QString::fromLatin1(kKey)));
    EXPECT_FALSE(output.contains(QString::fromLatin1(kSecret)));
    EXPECT_FALSE(output.contains(QLatin1String("signature=")));
    ServiceRegistry::instance().setNavigatorContext(nullptr);
    AppAlertDialog::installPresenter(nullptr);
    BinanceMarketTest::TearDown();
    AppConstants::apiAccount().clear();
  }
  // Pushes a candle to the panels' socket and waits until the frame is in.
  // The exchange's history has it too, so a repair fetch agrees with the push.
  bool push(const char* symbol, const BinanceKline& candle) {
    QList<BinanceKline>& rows = stored[QString::fromLatin1(symbol)];
    if (!rows.isEmpty() && rows.back().openTime == candle.openTime) rows.removeLast();
    rows << candle;
    binance.setKlines(GetParam().market, QString::fromLatin1(symbol), "15m", rows);
    return pushCandle(GetParam().market, QString::fromLatin1(symbol), QStringLiteral("15m"), candle);
  }
  ChartWindowModel& chart(size_t i) const { return *controller->chartWindows.at(i); }
  static size_t candleCount(ChartWindowModel& c) { return c.klines().current() ? c.klines().current()->size() : 0; }
  bool allLoaded(size_t count) const {
    if (controller->chartWindows.size() != size_t(kSymbols.size())) return false;
    for (const auto& c : controller->chartWindows.items()) {
      if (candleCount(*c) != count || c->loading().current()) return false;
    }
    return true;
  }
  bool subscribedToAll() const {
    QStringList wanted;
    for (const QString& s : kSymbols) wanted << s.toLower() + QStringLiteral("@kline_15m");
    const QStringList now = binance.subscriptions(-1);
    for (const QString& stream : wanted) {
      if (!now.contains(stream)) return false;
    }
    return true;
  }

  test::ScopedServiceBindings bindings;
  std::map<QString, QList<BinanceKline>> stored;  // the imitation's candles by symbol
  test::ScopedLocale locale{kLocaleEnUs};
  CapturedDiagnostics diagnostics;
  std::shared_ptr<test::RecordedAlerts> alerts = std::make_shared<test::RecordedAlerts>();
  QObject window;
  OrderService* orders = nullptr;
  OrderConfigService* lever = nullptr;
  HomeController* controller = nullptr;
};

TEST_P(HomeOnBinanceTest, TheDefaultPanelsLoadTheirCandlesAndFollowPushes) {
  controller->onReady();
  ASSERT_EQ(controller->chartWindows.size(), 4u);
  EXPECT_EQ(controller->chartWindowKey(chart(0)), "BTCUSDT|BTC|USDT|" + GetParam().keySuffix + "|15m|");
  ASSERT_TRUE(settle([&] { return allLoaded(StreamService::kKlineLimit); }));
  EXPECT_EQ(chart(0).klines().current()->back().timestamp, kNewest);
  EXPECT_EQ(chart(1).klines().current()->back().close, 200.0 + (kStored - 1) % 7) << "each panel its own symbol";
  ASSERT_TRUE(settle([&] { return subscribedToAll(); })) << binance.subscriptions(-1).join(u' ').toStdString();

  // An update of the newest candle, then the next quarter's candle.
  ASSERT_TRUE(push("ETHUSDT", kline(kNewest, 250.5)));
  ASSERT_TRUE(settle([&] { return chart(1).klines().current()->back().close == 250.5; }));
  EXPECT_EQ(candleCount(chart(1)), size_t(StreamService::kKlineLimit));
  ASSERT_TRUE(push("ETHUSDT", kline(kNewest + kQuarter, 251.25)));
  ASSERT_TRUE(settle([&] { return candleCount(chart(1)) == size_t(StreamService::kKlineLimit) + 1; }));
  EXPECT_EQ(chart(1).klines().current()->back().timestamp, kNewest + kQuarter);
  EXPECT_EQ(chart(1).lastPrice().current(), 251.25);
  EXPECT_EQ(chart(0).klines().current()->back().timestamp, kNewest) << "only the pushed symbol moves";
}

TEST_P(HomeOnBinanceTest, ScrollingToTheLeftEndLoadsAnOlderPageWithoutMovingTheView) {
  controller->onReady();
  ASSERT_TRUE(settle([&] { return allLoaded(StreamService::kKlineLimit); }));
  ChartWindowModel& btc = chart(0);
  btc.chartController().setInitialScrollOffset(0);  // the left end
  const qint64 leftEdge = btc.klines().current()->front().timestamp;
  auto more = test::launch(controller->loadMoreHistory(btc));
  ASSERT_TRUE(settle([&] { return more->done; }));
  ASSERT_EQ(candleCount(btc), size_t(kStored));
  const auto offset = qint64(btc.chartController().scrollOffset());
  EXPECT_EQ(btc.klines().current()->at(size_t(offset)).timestamp, leftEdge) << "the same candle at the left edge";
  EXPECT_EQ(btc.klines().current()->front().timestamp, kNewest - qint64(kStored - 1) * kQuarter);
  EXPECT_TRUE(alerts->shown.empty());

  // The exchange has no older candles: the next scroll asks once more and stops.
  auto end = test::launch(controller->loadMoreHistory(btc));
  ASSERT_TRUE(settle([&] { return end->done; }));
  EXPECT_FALSE(btc.hasMoreHistory().current());
  EXPECT_EQ(candleCount(btc), size_t(kStored));
}

TEST_P(HomeOnBinanceTest, AFailedOlderPageIsSaidOnThePanelAndTheNextScrollLoadsIt) {
  controller->onReady();
  ASSERT_TRUE(settle([&] { return allLoaded(StreamService::kKlineLimit); }));
  ChartWindowModel& btc = chart(0);
  const KLineSeries before = btc.klines().current();
  const QString path = GetParam().market == BinanceMarket::Spot ? QStringLiteral("/api/v3/klines")
                                                                 : QStringLiteral("/fapi/v1/klines");
  binance.failNext(path, test::BinanceImitation::error(502, -1001, QStringLiteral("Internal error")),
                   StreamService::kKlineAttempts);
  auto failing = test::launch(controller->loadMoreHistory(btc));
  ASSERT_TRUE(settle([&] { return failing->done; }));
  EXPECT_EQ(btc.klines().current(), before);
  EXPECT_TRUE(btc.hasMoreHistory().current()) << "a failed page ends no history";
  EXPECT_TRUE(btc.olderHistoryFailed().current());
  EXPECT_FALSE(btc.loadingMore().current());
  EXPECT_FALSE(chart(1).olderHistoryFailed().current()) << "only the scrolled panel says it";

  auto next = test::launch(controller->loadMoreHistory(btc));
  ASSERT_TRUE(settle([&] { return next->done; }));
  EXPECT_EQ(candleCount(btc), size_t(kStored));
  EXPECT_FALSE(btc.olderHistoryFailed().current());
  auto end = test::launch(controller->loadMoreHistory(btc));
  ASSERT_TRUE(settle([&] { return end->done; }));
  EXPECT_FALSE(btc.hasMoreHistory().current());
  EXPECT_FALSE(btc.olderHistoryFailed().current());
  EXPECT_TRUE(alerts->shown.empty());
}

TEST_P(HomeOnBinanceTest, AMarketModeSwitchRebuildsTheBoardWithOneGridArrangement) {
  controller->onReady();
  ASSERT_TRUE(settle([&] { return allLoaded(StreamService::kKlineLimit); }));
  const bool toFutures = GetParam().mode == QLatin1String("Spot");
  const int arranged = controller->arrangeRequestVersion.current();
  controller->requestColumnArrangeWindows();
  config->marketMode().set(toFutures ? QStringLiteral("Futures") : QStringLiteral("Spot"));
  auto reset = test::launch(controller->resetChartsForMode());
  ASSERT_TRUE(settle([&] { return reset->done && allLoaded(StreamService::kKlineLimit); }));
  const QString suffix = toFutures ? QStringLiteral("FUTURES|USDT") : QStringLiteral("SPOT|");
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(controller->chartWindowKey(chart(i)).contains(suffix)) << controller->chartWindowKey(chart(i)).toStdString();
  }
  EXPECT_EQ(controller->arrangeMode.current(), ChartWindowArrangeMode::grid);
  EXPECT_EQ(controller->arrangeRequestVersion.current(), arranged + 2) << "the column request, then one grid";
}

INSTANTIATE_TEST_SUITE_P(Markets, HomeOnBinanceTest,
                         ::testing::Values(MarketCase{"spot", "Spot", BinanceMarket::Spot, "SPOT|"},
                                           MarketCase{"futures", "Futures", BinanceMarket::UsdtFutures,
                                                      "FUTURES|USDT"}),
                         [](const auto& info) { return std::string(info.param.name); });

class HomeQuickTradeOnBinanceTest : public HomeOnBinanceTest {
 protected:
  // A one-tap buy of 300 USDT at leverage 5 on the BTCUSDT panel; what the
  // logged-in key placed at the exchange.
  QList<test::BinanceOrder> buyThreeHundredOnTheBtcPanel() {
    lever->lever().set(5);
    controller->onReady();
    if (!settle([&] { return allLoaded(StreamService::kKlineLimit); })) ADD_FAILURE() << "the panels never loaded";
    ChartWindowModel& btc = chart(0);
    btc.quickTradeAmount().set(300);
    controller->submitQuickTradeOrder(btc, OrderSide::buy);
    if (!settle([&] { return !controller->isQuickTradeSubmitting(controller->chartWindowKey(btc)); }))
      ADD_FAILURE() << "the buy never ended";
    for (const auto& a : alerts->shown) ADD_FAILURE() << a.alert.message.toStdString();
    return binance.ordersOf(BinanceMarket::UsdtFutures, kKey);
  }
};

TEST_P(HomeQuickTradeOnBinanceTest, AQuickBuyReachesTheExchangeAsOneSignedMarketOrderOfTheLoggedInAccount) {
  binance.addKey(kKey, kSecret);
  binance.addKey("other-key-0001", "other-secret-0001");
  AppConstants::apiAccount().assign(
      {Value::object({{QStringLiteral("id"), 2}, {QStringLiteral("platform"), QStringLiteral("Binance")},
                      {QStringLiteral("name"), QStringLiteral("verified")}, {QStringLiteral("isDefault"), 0},
                      {QStringLiteral("status"), 1}, {QStringLiteral("apiKey"), QStringLiteral("other-key-0001")},
                      {QStringLiteral("apiSecret"), QStringLiteral("other-secret-0001")}}),
       Value::object({{QStringLiteral("id"), 1}, {QStringLiteral("platform"), QStringLiteral("Binance")},
                      {QStringLiteral("name"), QStringLiteral("main")}, {QStringLiteral("isDefault"), 1},
                      {QStringLiteral("status"), 0}, {QStringLiteral("apiKey"), QString::fromLatin1(kKey)},
                      {QStringLiteral("apiSecret"), QString::fromLatin1(kSecret)}})});
  config->futuresSymbolCatalog().assign({Value::object({{QStringLiteral("platform"), QStringLiteral("Binance")},
                                                        {QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
                                                        {QStringLiteral("mode"), QStringLiteral("USDT")},
                                                        {QStringLiteral("max_lever"), 125}})});
  const QList<test::BinanceOrder> placed = buyThreeHundredOnTheBtcPanel();
  ASSERT_EQ(placed.size(), 1);
  EXPECT_EQ(placed[0].symbol, "BTCUSDT");
  EXPECT_EQ(placed[0].side, "BUY");
  EXPECT_EQ(placed[0].type, "MARKET");
  EXPECT_TRUE(binance.ordersOf(BinanceMarket::UsdtFutures, "other-key-0001").isEmpty());
  EXPECT_TRUE(binance.ordersOf(BinanceMarket::Spot, kKey).isEmpty());
}

// No maker's service: the one-tap buy runs on the rules of Binance's own
// list, its size cut to the listed step.
TEST_P(HomeQuickTradeOnBinanceTest, AQuickBuyWithoutTheMakersServiceGoesOnTheListedStep) {
  binance.addKey(kKey, kSecret);
  AppConstants::apiAccount().assign(
      {Value::object({{QStringLiteral("id"), 1}, {QStringLiteral("platform"), QStringLiteral("Binance")},
                      {QStringLiteral("name"), QStringLiteral("main")}, {QStringLiteral("isDefault"), 1},
                      {QStringLiteral("status"), 1}, {QStringLiteral("apiKey"), QString::fromLatin1(kKey)},
                      {QStringLiteral("apiSecret"), QString::fromLatin1(kSecret)}})});
  config->futuresSymbolCatalog().assign({});
  binance.orders().setRules(BinanceMarket::UsdtFutures, QStringLiteral("BTCUSDT"), {"0.001", "0.1", "5"});
  config->setSymbolRuleSources({{QStringLiteral("Binance"), BinanceService::platformRegistration().symbolRules}});
  auto rules = test::launch(config->syncSymbolsFromServer());
  ASSERT_TRUE(settle([&] { return rules->done; }));
  ASSERT_TRUE(config->hasSymbolCatalogForPlatform(QStringLiteral("Binance")));
  const QList<test::BinanceOrder> placed = buyThreeHundredOnTheBtcPanel();
  ASSERT_EQ(placed.size(), 1);
  EXPECT_EQ(placed[0].type, "MARKET");
  const QString quantity = placed[0].quantity;
  EXPECT_LE(quantity.section(u'.', 1).size(), 3) << quantity.toStdString();
  EXPECT_GT(quantity.toDouble(), 0);
}

INSTANTIATE_TEST_SUITE_P(Futures, HomeQuickTradeOnBinanceTest,
                         ::testing::Values(MarketCase{"futures", "Futures", BinanceMarket::UsdtFutures,
                                                      "FUTURES|USDT"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The window shell as the right-click menu asks it: one view, always activated.
class OneViewShell : public KitWindowShell {
 public:
  std::optional<qint64> viewIdOf(const QWidget*) const override { return 1; }
  void requestViewFocus(qint64) override {}
  QCoro::Task<bool> activateWindowByViewId(qint64) override { co_return true; }
  QCoro::Task<bool> focusCurrentWindow() override { co_return true; }
};

// The home tab on the imitation's fixed candles and the manual clock: four
// panels, one maximised, the toolbar, and a panel's chart menu, in both languages.
class HomeGoldenOnBinanceTest : public HomeOnBinanceTest {
 protected:
  void SetUp() override {
    HomeOnBinanceTest::SetUp();
    previousShell_ = KitWindowShell::install(std::make_shared<OneViewShell>());
    // The toolbar reads the settings as start-up installs them, whatever an earlier test left.
    previousSettings_ = ChartToolbarSettings::install(std::make_shared<ConfigChartToolbarSettings>());
  }
  void TearDown() override {
    ChartToolbarSettings::install(previousSettings_);
    KitWindowShell::install(previousShell_);
    HomeOnBinanceTest::TearDown();
  }
  std::shared_ptr<KitWindowShell> previousShell_;
  std::shared_ptr<ChartToolbarSettings> previousSettings_;
  QImage shot(QWidget& widget) {
    // A request posts its arrangement, which then animates: both land.
    for (int round = 0; round < 3; ++round) {
      testing::pumpEvents(5);
      time->advance(1000);
      // The board's slides run on Qt's animation clock: end them where they go.
      for (QAbstractAnimation* slide : widget.findChildren<QAbstractAnimation*>()) {
        slide->setCurrentTime(slide->totalDuration());
      }
    }
    testing::pumpEvents(5);
    return testing::renderAt(widget);
  }
  static bool matches(const QImage& picture, const QString& name, const QString& language) {
    return testing::matchesGoldenIn(picture, QStringLiteral("pages/main/golden"), name + u'_' + language);
  }
};

TEST_P(HomeGoldenOnBinanceTest, TheHomeTabWithItsPanelsToolbarAndMenu) {
  for (const Locale& locale : {kLocaleEnUs, kLocaleZhCn}) {
    const test::ScopedLocale shown{locale};
    const QString language = locale == kLocaleEnUs ? QStringLiteral("en") : QStringLiteral("zh");
    SCOPED_TRACE(language.toStdString());
    QWidget window;
    window.resize(1330, 700);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, KitColor(KitColorRole::pageBackground).resolve());
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    auto* page = new HomePage(*controller, &window);
    page->setGeometry(0, 0, 1330, 700);
    window.show();
    ASSERT_TRUE(settle([&] { return allLoaded(StreamService::kKlineLimit); }));
    HomeChartArea& area = *page->chartArea();
    EXPECT_TRUE(matches(shot(window), QStringLiteral("home_four_panels"), language));

    ChartBoardPanel* panel = area.board()->panelFor(controller->chartWindowKey(chart(0)));
    ASSERT_NE(panel, nullptr);
    // The view has no meta-object of its own, so findChild would hand back
    // the first widget child (the header): look at each child's real type.
    ChartWindowChartView* view = nullptr;
    for (QWidget* child : panel->findChildren<QWidget*>())
      if (!view) view = dynamic_cast<ChartWindowChartView*>(child);
    ASSERT_NE(view, nullptr);
    // The board's menu of the panel, as its right-click opens it.
    const QPoint inView(view->width() / 3, view->height() / 3);
    ChartContextMenuService::showForChart(view->mapToGlobal(inView), area.board()->menuHost(),
                                          chartWindowPanel(chart(0)));
    for (int i = 0; i < 5 && !area.board()->menuHost()->isOpen(); ++i) {  // it opens once the window is active
      time->advance(ContextMenuHost::kActivationSettleMs);
      testing::pumpEvents(5);
    }
    ASSERT_TRUE(area.board()->menuHost()->isOpen());
    EXPECT_TRUE(matches(shot(window), QStringLiteral("home_chart_menu"), language));
    area.board()->menuHost()->close();

    controller->setActiveChartWindowKey(controller->chartWindowKey(chart(0)));
    controller->toggleChartMaximized();
    EXPECT_TRUE(matches(shot(window), QStringLiteral("home_maximised_panel"), language));
    controller->toggleChartMaximized();
    const QImage all = shot(window);
    const QRect toolbar(area.mapTo(&window, QPoint(0, 0)), QSize(area.width(), 37));
    EXPECT_TRUE(matches(all.copy(toolbar), QStringLiteral("home_toolbar"), language));
    // The toolbar of an 800-pixel window, the narrowest the main window takes.
    window.resize(800, 700);
    page->setGeometry(0, 0, 800, 700);
    const QImage narrow = shot(window);
    const QRect narrowToolbar(area.mapTo(&window, QPoint(0, 0)), QSize(area.width(), 37));
    EXPECT_TRUE(matches(narrow.copy(narrowToolbar), QStringLiteral("home_toolbar_800"), language));

    // A 960x600 home tab: no panel shrinks below what its header, chart and
    // axes need; those that do not fit queue under the active one.
    window.resize(960, 600);
    page->setGeometry(0, 0, 960, 600);
    const QImage small = shot(window);
    for (size_t i = 0; i < 4; ++i) {
      const QRect shown = area.board()->panelFor(controller->chartWindowKey(chart(i)))->geometry();
      EXPECT_GE(shown.width(), ChartBoardLayout::kMinPanelWidth) << i;
      EXPECT_GE(shown.height(), ChartBoardLayout::kMinPanelHeight) << i;
    }
    EXPECT_TRUE(matches(small, QStringLiteral("home_960x600"), language));

    // An older page of the first panel failed: the panel says so over its
    // chart. The resize lands first, and any repair of the hub with it (a
    // reloaded page would take the line away).
    window.resize(1330, 700);
    page->setGeometry(0, 0, 1330, 700);
    shot(window);
    chart(0).applyOlderPage({}, true, chart(0).klines().current()->front().timestamp);
    testing::pumpEvents(5);
    EXPECT_TRUE(matches(testing::renderAt(window), QStringLiteral("home_older_candles_failed"), language));
    chart(0).reopenOlderHistory();
    delete page;
    testing::pumpEvents(2);
  }
}

// The exchange words a contract's tag in the language of the moment: after
// a change of language the tabs and the panels' headers say it anew.
TEST_P(HomeGoldenOnBinanceTest, ALanguageChangeRewordsTheContractTagsOfTabsAndPanels) {
  const test::ScopedLocale english{kLocaleEnUs};
  QWidget window;
  window.resize(1330, 700);
  auto* page = new HomePage(*controller, &window);
  page->setGeometry(0, 0, 1330, 700);
  window.show();
  ASSERT_TRUE(settle([&] { return allLoaded(StreamService::kKlineLimit); }));
  HomeChartArea& area = *page->chartArea();
  ChartBoardPanel* panel = area.board()->panelFor(controller->chartWindowKey(chart(0)));
  ASSERT_NE(panel, nullptr);
  const auto panelTexts = [&] {
    QStringList out;
    for (TextWidget* text : panel->findChildren<TextWidget*>()) out << text->text();
    return out;
  };
  ASSERT_FALSE(area.tabTexts().isEmpty());
  EXPECT_TRUE(area.tabTexts().front().contains(u"Perpetual")) << area.tabTexts().front().toStdString();
  EXPECT_TRUE(panelTexts().contains(u"Perpetual"));

  Translations::instance().setLocale(kLocaleZhCn);
  testing::pumpEvents(2);
  for (const QString& tab : area.tabTexts()) {
    EXPECT_TRUE(tab.contains(u"永续")) << tab.toStdString();
    EXPECT_FALSE(tab.contains(u"Perpetual")) << tab.toStdString();
  }
  EXPECT_TRUE(panelTexts().contains(u"永续"));
  EXPECT_FALSE(panelTexts().contains(u"Perpetual"));
  delete page;
  testing::pumpEvents(2);
}

INSTANTIATE_TEST_SUITE_P(Futures, HomeGoldenOnBinanceTest,
                         ::testing::Values(MarketCase{"futures", "Futures", BinanceMarket::UsdtFutures,
                                                      "FUTURES|USDT"}),
                         [](const auto& info) { return std::string(info.param.name); });

// How often the idle terminal may ask a path (with the symbol it names):
// once a period, `perPass` requests each time.
struct PollingAllowance {
  const char* path;
  qint64 periodMs;
  int perPass = 1;
};
const PollingAllowance kIdlePolling[] = {
    // The positions panel's refresh with histories: positions, open orders
    // (whose algo-order symbols ask the positions again), each chart
    // symbol's algo orders and orders, and the position history, whose
    // leverage and margin reads ask the positions a third time.
    {"/fapi/v3/positionRisk", 10'000, 3},
    {"/fapi/v1/openOrders", 10'000},
    {"/fapi/v1/openAlgoOrders", 10'000},
    {"/fapi/v1/allOrders", 10'000},
    {"/fapi/v1/symbolConfig", 10'000},
    {"/fapi/v2/account", 10'000},
    {"/fapi/v1/userTrades", 10'000},
    // The signed requests' clock, measured again once two minutes old.
    {"/fapi/v1/time", 120'000},
    // The listen key's keep-alive.
    {"/fapi/v1/listenKey", 1'800'000},
    // The REST stand-ins of a silent ticker socket and a silent candle socket.
    {"/fapi/v1/ticker/24hr", 2'000},
    {"/fapi/v1/klines", 3'000},
};

// The terminal left alone with one account logged in and the home tab open:
// the board's panels, the market pane, the positions panel and the account's
// user streams over the imitation, every REST request noted with its time.
class HomeIdleOnBinanceTest : public HomeOnBinanceTest {
 protected:
  void SetUp() override {
    HomeOnBinanceTest::SetUp();
    binance.addKey(kKey, kSecret);
    userEnv.emplace(binance.userDataEnvironment());
    binance.setFuturesAssets(kKey, {{QStringLiteral("USDT"), QStringLiteral("1000"), QStringLiteral("1000")}});
    QList<test::BinanceTicker> tickers;
    for (const QString& s : kSymbols) tickers << test::BinanceTicker{s, "101", "100", "102", "99", "10", "1010"};
    binance.setTickers(BinanceMarket::UsdtFutures, tickers);
    AppConstants::apiAccount().assign(
        {Value::object({{QStringLiteral("id"), 1}, {QStringLiteral("platform"), QStringLiteral("Binance")},
                        {QStringLiteral("name"), QStringLiteral("main")}, {QStringLiteral("isDefault"), 1},
                        {QStringLiteral("status"), 1}, {QStringLiteral("apiKey"), QString::fromLatin1(kKey)},
                        {QStringLiteral("apiSecret"), QString::fromLatin1(kSecret)}})});
    QObject::connect(&binance.http(), &test::LoopbackHttpServer::requestReceived, &window, [this](int index) {
      const test::RecordedRequest& request = binance.http().requests().at(index);
      const QString symbol = request.query.queryItemValue(QStringLiteral("symbol"));
      requestTimes[{request.path, symbol}].push_back(time->nowMs());
    });
    streams = &ServiceRegistry::instance().put(std::make_unique<AccountUserWsService>());
  }
  void TearDown() override {
    sockets.release();
    HomeOnBinanceTest::TearDown();
    userEnv.reset();
  }
  // Counts the frames of the market's ticker and candle sockets.
  void countSocketFrames() {
    for (const auto& stream : {BinanceService::to().futuresStream(), BinanceService::to().futuresKlineStream()}) {
      ASSERT_NE(stream, nullptr);
      stream->listen([this](const WebSocketFrame&) { ++frames; }, sockets);
    }
  }
  // Manual time moves on in quarter seconds, each once the loopback is quiet;
  // with live sockets, each second the exchange pushes every ticker and an
  // update of each panel's candle, as Binance does, and the frames land first.
  void idle(qint64 ms, bool liveSockets) {
    for (qint64 passed = 250; passed <= ms; passed += 250) {
      test::pumpUntilQuiet([] { return false; }, [&] { return http->requestsInFlight() > 0; });
      time->advance(250);
      if (!liveSockets || passed % 1000 != 0) continue;
      const int expected = frames + 1 + int(kSymbols.size());
      binance.pushTickers(BinanceMarket::UsdtFutures);
      for (const QString& s : kSymbols) binance.pushKline(BinanceMarket::UsdtFutures, s, "15m", stored[s].back());
      ASSERT_TRUE(test::pumpUntil([&] { return frames >= expected; })) << "the pushes never landed";
    }
    test::pumpUntilQuiet([] { return false; }, [&] { return http->requestsInFlight() > 0; });
  }

  // Ten idle minutes after start-up's own requests, from the home tab shown
  // with the account's user stream open; the requests of those ten minutes.
  void idleTenMinutesOnTheHomeTab(bool liveSockets) {
    QWidget shown;
    shown.resize(1330, 700);
    auto* page = new HomePage(*controller, &shown);  // the window's child
    page->setGeometry(0, 0, 1330, 700);
    shown.show();
    auto userStreams = test::launch(streams->init());
    auto hubStarted = test::launch(hub->initInBackground());
    ASSERT_TRUE(settle([&] { return allLoaded(StreamService::kKlineLimit); }));
    ASSERT_TRUE(settle([&] { return binance.userStreamKeys(true).size() == 1 && BinanceService::to().futuresStream(); }));
    countSocketFrames();
    idle(30'000, liveSockets);
    requestTimes.clear();
    idle(kIdleMs, liveSockets);
  }
  // Every path asked is one the idle terminal polls, no more often than its period allows.
  void expectEveryPathWithinItsPeriod() const {
    for (const auto& [request, times] : requestTimes) {
      const QString& path = request.first;
      SCOPED_TRACE((path + u' ' + request.second).toStdString());
      const auto allowance = std::find_if(std::begin(kIdlePolling), std::end(kIdlePolling),
                                          [&](const PollingAllowance& a) { return path == QLatin1String(a.path); });
      ASSERT_NE(allowance, std::end(kIdlePolling)) << "a path the idle terminal has no reason to ask";
      EXPECT_LE(qint64(times.size()), allowance->perPass * (kIdleMs / allowance->periodMs + 1));
      if (allowance->perPass > 1 || times.size() < 2) continue;
      qint64 closest = std::numeric_limits<qint64>::max();
      for (size_t i = 1; i < times.size(); ++i) closest = std::min(closest, times[i] - times[i - 1]);
      EXPECT_GE(closest, allowance->periodMs) << "ms between two requests";
    }
  }
  size_t requestsTo(const char* path) const {
    size_t count = 0;
    for (const auto& [request, times] : requestTimes) count += request.first == QLatin1String(path) ? times.size() : 0;
    return count;
  }

  static constexpr qint64 kIdleMs = 600'000;
  std::optional<test::ScopedEnv> userEnv;
  AccountUserWsService* streams = nullptr;
  std::map<std::pair<QString, QString>, std::vector<qint64>> requestTimes;  // path and symbol asked for
  int frames = 0;
  Lifetime sockets;
};

TEST_P(HomeIdleOnBinanceTest, WithLiveSocketsTheIdleTerminalPollsOnlyTheAccountAndItsClock) {
  idleTenMinutesOnTheHomeTab(true);
  expectEveryPathWithinItsPeriod();
  EXPECT_EQ(requestsTo("/fapi/v1/ticker/24hr"), 0u) << "the ticker socket carries the market list";
  EXPECT_EQ(requestsTo("/fapi/v1/klines"), 0u) << "the candle socket carries the panels";
  EXPECT_GE(requestsTo("/fapi/v1/openOrders"), 59u) << "the positions panel refreshes every 10 s";
}

TEST_P(HomeIdleOnBinanceTest, WithSilentSocketsTheRestStandInsPollAtTheirPeriods) {
  idleTenMinutesOnTheHomeTab(false);
  expectEveryPathWithinItsPeriod();
  EXPECT_GE(requestsTo("/fapi/v1/ticker/24hr"), 299u);
  for (const QString& s : kSymbols) {
    const auto candles = requestTimes.find({QStringLiteral("/fapi/v1/klines"), s});
    ASSERT_NE(candles, requestTimes.end()) << s.toStdString();
    EXPECT_GE(candles->second.size(), 199u) << s.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Futures, HomeIdleOnBinanceTest,
                         ::testing::Values(MarketCase{"futures", "Futures", BinanceMarket::UsdtFutures,
                                                      "FUTURES|USDT"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kw
