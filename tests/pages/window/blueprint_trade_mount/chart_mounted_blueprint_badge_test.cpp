// The charts' side of mounting: the badge of the mounted blueprint in a
// board panel's header and a chart window's title bar, and blueprints
// dropped on either chart.
#include "pages/window/blueprint_trade_mount/chart_mounted_blueprint_badge.h"

#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager.h"
#include "blueprint_app/services/mounts/blueprint_trade_mount_service.h"
#include "common/i18n/translation.h"
#include "common/utils/account_key_utils.h"
#include "common/utils/app_alert_dialog.h"
#include "foundation/scheduler.h"
#include "kit/style/kit_color.h"
#include "kit/widgets/kit_test_support.h"
#include "pages/blueprint/index/controller/blueprint_controller.h"
#include "pages/main/controllers/home_controller.h"
#include "pages/main/home/chart_board_panel.h"
#include "pages/main/home_test_support.h"
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_drag_payload.h"
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_drop_target.h"
#include "pages/window/chart/chart_window_title_bar.h"
#include "pages/window/chart/chart_window_view.h"
#include "support/event_turns.h"
#include "support/golden_image.h"
#include "support/recorded_alerts.h"
#include "support/scoped_locale.h"
#include "trading/chart_window/chart_window_model.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPalette>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kw {
namespace {

using Status = BlueprintTradeMountStatus;

BlueprintTradeMount mountOf(const char* id, const char* account, const char* symbol, Status status, qint64 updated,
                            BlueprintTradeMountMarketType market = BlueprintTradeMountMarketType::futures) {
  BlueprintTradeMount m;
  m.id = QString::fromLatin1(id);
  m.accountKey = QString::fromLatin1(account);
  m.accountPlatform = QStringLiteral("Binance");
  m.blueprintId = QStringLiteral("bp-") + m.id;
  m.blueprintName = QStringLiteral("Blueprint ") + m.id;
  m.symbol = QString::fromLatin1(symbol);
  m.marketType = market;
  m.status = status;
  m.updatedAtMs = updated;
  return m;
}

std::vector<KLineEntity> candles(int count = 120) {
  std::vector<KLineEntity> out;
  for (int i = 0; i < count; ++i) {
    KLineEntity k;
    k.timestamp = 1'700'000'000'000 + qint64(i) * 900'000;
    k.open = 100 + (i % 17);
    k.close = 100 + ((i * 7) % 19);
    k.high = std::max(k.open, k.close) + 2;
    k.low = std::min(k.open, k.close) - 2;
    k.volume = 10 + i % 5;
    out.push_back(k);
  }
  return out;
}

TEST(MountBadgeChoiceTest, TheAccountsMountOfTheSymbolAndMarketWithTheBestStatusAndNewestUpdate) {
  const struct {
    const char* name;
    std::vector<BlueprintTradeMount> mounts;
    const char* accountKey;
    const char* chosen;  // none: the badge is empty
  } cases[] = {
      {"paused before stopped",
       {mountOf("a", "Binance:id:7", "BTCUSDT", Status::stopped, 9), mountOf("b", "Binance:id:7", "BTCUSDT",
                                                                              Status::paused, 1)},
       "Binance:id:7", "b"},
      {"running before all",
       {mountOf("a", "Binance:id:7", "BTCUSDT", Status::stopped, 9),
        mountOf("b", "Binance:id:7", "BTCUSDT", Status::paused, 5),
        mountOf("c", "Binance:id:7", "BTCUSDT", Status::running, 1)},
       "Binance:id:7", "c"},
      {"error before stopped, then the newest",
       {mountOf("a", "Binance:id:7", "BTCUSDT", Status::stopped, 9),
        mountOf("b", "Binance:id:7", "BTCUSDT", Status::error, 1),
        mountOf("c", "Binance:id:7", "BTCUSDT", Status::error, 3)},
       "Binance:id:7", "c"},
      {"another account's is not shown", {mountOf("a", "Binance:id:8", "BTCUSDT", Status::running, 1)},
       "Binance:id:7", nullptr},
      {"a keyed mount with no account", {mountOf("a", "Binance:id:7", "BTCUSDT", Status::running, 1)}, "", nullptr},
      {"a mount without account shows for everyone", {mountOf("a", " ", "BTCUSDT", Status::stopped, 1)}, "", "a"},
      {"the symbol in any spelling", {mountOf("a", "Binance:id:7", "btc_usdt", Status::stopped, 1)}, " Binance:id:7 ",
       "a"},
      {"another symbol", {mountOf("a", "Binance:id:7", "ETHUSDT", Status::running, 1)}, "Binance:id:7", nullptr},
      {"another market",
       {mountOf("a", "Binance:id:7", "BTCUSDT", Status::running, 1, BlueprintTradeMountMarketType::spot)},
       "Binance:id:7", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<BlueprintTradeMount> chosen = ChartMountedBlueprintBadge::resolveCurrentMount(
        c.mounts, QString::fromLatin1(c.accountKey), QStringLiteral("Futures"), QStringLiteral("BTC/USDT"));
    if (c.chosen == nullptr) {
      EXPECT_FALSE(chosen.has_value());
    } else {
      ASSERT_TRUE(chosen.has_value());
      EXPECT_EQ(chosen->id, QString::fromLatin1(c.chosen));
    }
  }
  for (const char* market : {"Futures", "swap", ""}) {
    EXPECT_EQ(ChartMountedBlueprintBadge::normalizeMountBadgeMarketType(QString::fromLatin1(market)), "futures");
  }
  EXPECT_EQ(ChartMountedBlueprintBadge::normalizeMountBadgeMarketType(QStringLiteral(" SPOT ")), "spot");
}

// A board panel and a chart window of BTC-USDT futures, with the editor's
// controller over a mount list, the alerts recorded and the mount window's
// openers recorded.
class ChartMountTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::registerHomeServices();
    Translation::ensureRegistered();
    AppAlertDialog::installPresenter(alerts);
    auto& r = ServiceRegistry::instance();
    mounts = &r.put(std::make_unique<BlueprintTradeMountService>());
    auto& runtime = r.put(std::make_unique<BlueprintLiveRuntimeManager>(*mounts));
    auto made = std::make_unique<CompilingEditor>(runtime, *mounts);
    editor = made.get();
    r.put<BlueprintController>(std::move(made));
    HomeChartFeeds feeds;
    feeds.fetchKline = [](QString, QString, QString, QString,
                          std::optional<qint64>) -> QCoro::Task<std::vector<KLineEntity>> { co_return candles(); };
    feeds.subscribeKline = [](const QString&, const QString&) {};
    feeds.unsubscribeKline = [](const QString&, const QString&) {};
    home = std::make_unique<HomeController>(feeds);
    home->onInit();
    openChart();
  }
  // The board's one chart, made anew: its chart texts follow the language.
  void openChart() {
    window.reset();
    if (!home->chartWindows.empty()) {
      const ChartWindowModel& m = chart();
      home->closeChartWindow({.symbol = m.symbol(), .prefix = m.prefix(), .suffix = m.suffix(), .type = m.type(),
                              .mode = m.mode(), .extra = m.extra(), .interval = m.interval()});
    }
    home->openChartWindow({.symbol = QStringLiteral("BTC-USDT"), .prefix = QStringLiteral("BTC"),
                           .suffix = QStringLiteral("USDT"), .type = QStringLiteral("Futures"),
                           .interval = QStringLiteral("1h")});
    time->runPending();
  }
  void TearDown() override {
    window.reset();
    home->onClose();
    home.reset();
    AppAlertDialog::installPresenter(nullptr);
    ServiceRegistry::instance().reset();
  }

  // Answers every compile check for mounting.
  class CompilingEditor : public BlueprintController {
   public:
    using BlueprintController::BlueprintController;
    QCoro::Task<bool> validateBlueprintTradeMountCompile(QString id, QObject*) override {
      compiled << id;
      co_return true;
    }
    QStringList compiled;
  };

  ChartWindowModel& chart() { return *home->chartWindows.at(0); }
  ChartBoardPanel& showPanel(QSize size = {900, 500}) {
    window = std::make_unique<QWidget>();
    window->resize(size);
    panel = new ChartBoardPanel(*home, home->chartWindows.at(0), {.activate = [](const QString&) {}}, window.get());
    panel->setGeometry(QRect(QPoint(), size));
    window->show();
    testing::pumpEvents(5);
    return *panel;
  }
  ChartWindowView& showChartWindow() {
    window = std::make_unique<QWidget>();
    window->resize(1000, 640);
    chartWindow = new ChartWindowView({.model = &chart(), .interval = &windowInterval}, {.title = "BTCUSDT"},
                                      window.get());
    chartWindow->resize(1000, 640);
    window->show();
    testing::pumpEvents(5);
    return *chartWindow;
  }
  // A drag that ends on the target; whether it was taken at its entry.
  bool dragOnto(BlueprintTradeMountDropTarget& target, const QMimeData& data) {
    target.setWindowOpener([this](BlueprintTradeMountWindowRequest request) -> QCoro::Task<void> {
      requests.push_back(std::move(request));
      co_return;
    });
    const QPoint at = target.rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    enter.ignore();
    QApplication::sendEvent(&target, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
    drop.ignore();
    QApplication::sendEvent(&target, &drop);
    time->runPending();
    return enter.isAccepted();
  }
  void recordTaps(ChartMountedBlueprintBadge& badge) {
    badge.setOpener([this](QObject* context, BlueprintTradeMountShowOptions options) -> QCoro::Task<void> {
      taps.emplace_back(context, std::move(options));
      co_return;
    });
  }

  test::ScopedLocale locale{kLocaleEnUs};
  ScopedManualTime time{1'700'000'000'000};
  std::shared_ptr<test::RecordedAlerts> alerts = std::make_shared<test::RecordedAlerts>();
  BlueprintTradeMountService* mounts = nullptr;
  CompilingEditor* editor = nullptr;
  std::unique_ptr<HomeController> home;
  std::unique_ptr<QWidget> window;
  ChartBoardPanel* panel = nullptr;
  ChartWindowView* chartWindow = nullptr;
  ObservableValue<QString> windowInterval{QStringLiteral("4h")};
  std::vector<BlueprintTradeMountWindowRequest> requests;
  std::vector<std::pair<QObject*, BlueprintTradeMountShowOptions>> taps;
};

TEST_F(ChartMountTest, ABlueprintDroppedOnAPanelOrAWindowAsksForTheMountWindowForThatChart) {
  const auto blueprint = BlueprintTradeMountDragPayload{.blueprintId = QStringLiteral(" bp-1 ")}.toMimeData();
  QMimeData text;
  text.setText(QStringLiteral("bp-1"));

  showPanel();
  BlueprintTradeMountDropTarget& onPanel = *panel->dropTarget();
  EXPECT_FALSE(dragOnto(onPanel, text));
  EXPECT_TRUE(requests.empty());
  EXPECT_TRUE(dragOnto(onPanel, *blueprint));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].blueprintId, QStringLiteral("bp-1"));
  EXPECT_EQ(requests[0].target, (BlueprintMountTarget{.chartWindowKey = home->chartWindowKey(chart()),
                                                      .interval = QStringLiteral("1h"),
                                                      .marketType = QStringLiteral("futures"),
                                                      .symbol = QStringLiteral("BTCUSDT")}));

  requests.clear();
  showChartWindow();
  BlueprintTradeMountDropTarget& onWindow = *chartWindow->dropTarget();
  EXPECT_FALSE(dragOnto(onWindow, text));
  EXPECT_TRUE(requests.empty());
  EXPECT_TRUE(dragOnto(onWindow, *blueprint));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, (BlueprintMountTarget{.chartWindowKey = QString(),
                                                      .interval = QStringLiteral("4h"),
                                                      .marketType = QStringLiteral("futures"),
                                                      .symbol = QStringLiteral("BTCUSDT")}));
  EXPECT_EQ(editor->compiled, (QStringList{"bp-1", "bp-1"}));
  EXPECT_TRUE(alerts->shown.empty());
}

TEST_F(ChartMountTest, AChartWithoutASymbolTakesNoDrop) {
  BlueprintTradeMountDropTarget target(QStringLiteral(" "), QStringLiteral("Spot"), QStringLiteral("1h"), QString(),
                                       new QWidget);
  target.resize(200, 100);
  target.show();
  const auto blueprint = BlueprintTradeMountDragPayload{.blueprintId = QStringLiteral("bp-1")}.toMimeData();
  dragOnto(target, *blueprint);
  EXPECT_TRUE(requests.empty());
  EXPECT_TRUE(editor->compiled.isEmpty());
}

TEST_F(ChartMountTest, ThePanelsBadgeFollowsTheMountsAndItsTapOpensTheParametersTab) {
  showPanel();
  ChartMountedBlueprintBadge& badge = *panel->mountBadge();
  EXPECT_EQ(badge.view(), nullptr) << "no mount yet";
  mounts->mounts().assign({mountOf("m1", "", "btc_usdt", Status::paused, 5),
                           mountOf("m2", "", "BTCUSDT", Status::stopped, 9)});
  ASSERT_NE(badge.view(), nullptr);
  EXPECT_EQ(badge.view()->mount().id, QStringLiteral("m1"));
  EXPECT_FALSE(badge.view()->isRunningDot());
  mounts->mounts().update([](std::vector<BlueprintTradeMount>& items) { items[1].status = Status::running; });
  EXPECT_EQ(badge.view()->mount().id, QStringLiteral("m2"));
  EXPECT_TRUE(badge.view()->isRunningDot());

  recordTaps(badge);
  testing::pumpEvents(5);
  QTest::mouseClick(badge.view(), Qt::LeftButton, {}, QPoint(3, 7));
  time->runPending();
  ASSERT_EQ(taps.size(), 1u);
  EXPECT_EQ(taps[0].first, static_cast<QObject*>(&badge));
  const BlueprintTradeMountShowOptions& shown = taps[0].second;
  EXPECT_EQ(shown.initialTabIndex, 1);
  EXPECT_EQ(shown.initialMount, mounts->mounts().at(1));
  EXPECT_EQ(shown.blueprintId, QStringLiteral("bp-m2"));
  EXPECT_EQ(shown.symbol, QStringLiteral("BTCUSDT"));
  EXPECT_EQ(shown.marketType, QStringLiteral("futures"));
  EXPECT_EQ(shown.sourceChartWindowKey, home->chartWindowKey(chart()));
  EXPECT_EQ(shown.sourceChartInterval, QStringLiteral("1h"));
  EXPECT_EQ(shown.sourceWindowId, QString()) << "the badge's own window is the parent";

  mounts->mounts().assign({});
  EXPECT_EQ(badge.view(), nullptr);
}

TEST_F(ChartMountTest, TheChartWindowsTitleBarCarriesTheBadgeWithTheWindowsInterval) {
  mounts->mounts().assign({mountOf("m1", "", "BTCUSDT", Status::running, 5)});
  showChartWindow();
  ChartMountedBlueprintBadge& badge = *chartWindow->mountBadge();
  EXPECT_TRUE(chartWindow->titleBar()->centerContent()->isAncestorOf(&badge));
  ASSERT_NE(badge.view(), nullptr);
  EXPECT_TRUE(badge.view()->isVisible());
  windowInterval.set(QStringLiteral("1d"));
  EXPECT_TRUE(chartWindow->titleBar()->centerContent()->isAncestorOf(&badge)) << "kept across the rebuild";
  recordTaps(badge);
  testing::pumpEvents(5);
  QTest::mouseClick(badge.view(), Qt::LeftButton, {}, QPoint(3, 7));
  time->runPending();
  ASSERT_EQ(taps.size(), 1u);
  EXPECT_EQ(taps[0].second.sourceChartInterval, QStringLiteral("1d"));
  EXPECT_EQ(taps[0].second.sourceChartWindowKey, QString());
}

// A live and a paper mount never look alike, running or not: the tag says
// which, in the accent for live.
TEST_F(ChartMountTest, TheBadgeTellsALiveMountFromAPaperOne) {
  using Mode = BlueprintTradeMountRuntimeMode;
  for (const Locale& shownLocale : {kLocaleEnUs, kLocaleZhCn}) {
    const test::ScopedLocale shown(shownLocale);
    const bool english = shownLocale == kLocaleEnUs;
    SCOPED_TRACE(english ? "en" : "zh");
    QWidget strip;
    strip.setAutoFillBackground(true);
    QPalette ground = strip.palette();
    ground.setColor(QPalette::Window, KitColor(KitColorRole::panelHeaderTop).resolve());
    strip.setPalette(ground);
    auto* column = new QVBoxLayout(&strip);
    column->setContentsMargins(8, 6, 8, 6);
    column->setSpacing(6);
    std::vector<detail::MountedBlueprintBadgeView*> views;
    for (const Mode mode : {Mode::paper, Mode::live}) {
      for (const Status status : {Status::running, Status::stopped}) {
        BlueprintTradeMount m = mountOf("m1", "", "BTCUSDT", status, 5);
        m.blueprintName = QStringLiteral("Grid ladder");
        m.runtimeMode = mode;
        views.push_back(new detail::MountedBlueprintBadgeView(m, {}));
        column->addWidget(views.back(), 0, Qt::AlignLeft);
      }
    }
    EXPECT_EQ(views[0]->modeTag(), english ? QStringLiteral("Paper") : QStringLiteral("模拟"));
    EXPECT_EQ(views[2]->modeTag(), english ? QStringLiteral("Live") : QStringLiteral("实盘"));
    EXPECT_FALSE(views[0]->isLive());
    EXPECT_TRUE(views[2]->isLive());
    strip.resize(220, strip.sizeHint().height());
    strip.show();
    testing::pumpEvents(3);
    EXPECT_TRUE(testing::matchesGoldenIn(testing::renderAt(strip, 2),
                                         QStringLiteral("pages/window/blueprint_trade_mount/golden"),
                                         QStringLiteral("mount_badge_modes_") + (english ? "en" : "zh")));
  }
}

TEST_F(ChartMountTest, APanelWithItsBadgeLooksRight) {
  mounts->mounts().assign({mountOf("m1", "", "BTCUSDT", Status::running, 5)});
  for (const Locale& shownLocale : {kLocaleEnUs, kLocaleZhCn}) {
    const test::ScopedLocale shown(shownLocale);
    const QString language = shownLocale == kLocaleEnUs ? QStringLiteral("en") : QStringLiteral("zh");
    SCOPED_TRACE(language.toStdString());
    openChart();
    showPanel(QSize(1920, 1080));
    time->runPending();
    testing::pumpEvents(5);
    EXPECT_TRUE(testing::matchesGoldenIn(testing::renderAt(*window),
                                         QStringLiteral("pages/window/blueprint_trade_mount/golden"),
                                         QStringLiteral("board_panel_badge_1920x1080_") + language));
  }
}

}  // namespace
}  // namespace kw
