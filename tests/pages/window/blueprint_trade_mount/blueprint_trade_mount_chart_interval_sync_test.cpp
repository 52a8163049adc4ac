#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_chart_interval_sync.h"

#include "common/utils/general_utils.h"
#include "pages/window/chart/chart_window_controller.h"
#include "pages/window/chart/chart_window_page.h"
#include "pages/window/chart/chart_window_scene_test_support.h"
#include "services/market_data/market_hub_fakes.h"
#include "trading/presentation/home_presentation_bridge_service.h"

#include "support/await_sync.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

BlueprintDocumentPtr blueprintWith(Value metadata) {
  return std::make_shared<const BlueprintDocument>(*BlueprintDocument::create(
      {.id = QStringLiteral("bp-1"), .name = QStringLiteral("Grid"), .metadata = std::move(metadata)}));
}

BlueprintDocumentPtr blueprintOn(const char* interval) {
  return blueprintWith(Value::object({{QStringLiteral("interval"), Value(interval)}}));
}

TEST(BlueprintMountIntervalTest, TheIntervalComesFromTheMetadataOrItsExecutionMap) {
  const struct {
    Value metadata;
    const char* interval;
  } cases[] = {
      {Value::object({{QStringLiteral("interval"), Value(" 1H ")}}), "1h"},
      {Value::object({{QStringLiteral("interval"), Value("  ")},
                      {QStringLiteral("execution"), Value::object({{QStringLiteral("interval"), Value("4h")}})}}),
       "4h"},
      {Value::object({{QStringLiteral("execution"), Value("4h")}}), ""},
      {Value::object({{QStringLiteral("execution"), Value::object({{QStringLiteral("cadence"), Value("bar")}})}}), ""},
      {Value::map(), ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BlueprintTradeMountChartIntervalSync::resolveBlueprintMountInterval(*blueprintWith(c.metadata)),
              QString::fromLatin1(c.interval));
  }
}

// A board that records the interval changes it is asked for.
class IntervalBoard : public test::FakeBoard {
 public:
  void changeChartInterval(ChartWindowModel& window, const QString& interval) override {
    changes.push_back(chartWindowKey(window) + QStringLiteral(" -> ") + interval);
  }
  QStringList changes;
};

class HomeIntervalSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ServiceRegistry::instance().reset();
    ServiceRegistry::instance().put(std::make_unique<ConfigService>());
    bridge = &ServiceRegistry::instance().put(std::make_unique<HomePresentationBridgeService>());
    board.add("ETHUSDT", "15m");
    board.add("BTC-USDT", "15m", QStringLiteral("Spot"));
    board.add("BTCUSDT", "5m");
    board.add("BTCUSDT", "15m");
    bridge->registerChartPresentation(board, registration);
  }
  void TearDown() override {
    registration.release();
    ServiceRegistry::instance().reset();
  }

  // The sync's answer and the change it asked of the board ("" for none).
  std::pair<bool, QString> sync(const char* blueprintInterval, BlueprintTradeMountIntervalSyncOptions options,
                                const char* market = "futures") {
    board.changes.clear();
    const bool synced = test::awaitSync(BlueprintTradeMountChartIntervalSync::syncForDocument(
        blueprintOn(blueprintInterval), QString::fromLatin1(market), QStringLiteral("btc_usdt"), std::move(options)));
    return {synced, board.changes.isEmpty() ? QString() : board.changes.join(u'|')};
  }

  HomePresentationBridgeService* bridge = nullptr;
  IntervalBoard board;
  Lifetime registration;
};

TEST_F(HomeIntervalSyncTest, TheSourcePanelIsFoundByKeyThenActivePanelThenSymbolAndMarket) {
  using Expect = std::pair<bool, QString>;
  const struct {
    const char* name;
    const char* activeKey;
    BlueprintTradeMountIntervalSyncOptions options;
    const char* market;
    Expect expected;
  } cases[] = {
      {"by key", "", {.sourceChartInterval = "5m", .sourceChartWindowKey = " Futures_ETHUSDT_15m "}, "futures",
       {true, "Futures_ETHUSDT_15m -> 1h"}},
      {"key unknown, active panel of the mount", "Futures_BTCUSDT_15m",
       {.sourceChartInterval = "5m", .sourceChartWindowKey = "gone"}, "futures", {true, "Futures_BTCUSDT_15m -> 1h"}},
      {"active panel of another symbol is passed over", "Futures_ETHUSDT_15m",
       {.sourceChartInterval = "15m", .sourceChartWindowKey = "gone"}, "futures", {true, "Futures_BTCUSDT_15m -> 1h"}},
      {"no fallback: only a panel on the source interval", "",
       {.sourceChartInterval = "30m", .sourceChartWindowKey = "gone"}, "futures", {false, ""}},
      {"fallback: the first panel of the symbol and market", "",
       {.allowFallbackWithoutSource = true, .sourceChartInterval = "30m", .sourceChartWindowKey = "gone"}, "futures",
       {true, "Futures_BTCUSDT_5m -> 1h"}},
      {"fallback without a source", "", {.allowFallbackWithoutSource = true}, "futures",
       {true, "Futures_BTCUSDT_5m -> 1h"}},
      {"no source and no fallback", "", {}, "futures", {false, ""}},
      {"spot mount finds the spot panel", "", {.allowFallbackWithoutSource = true}, "Spot",
       {true, "Spot_BTC-USDT_15m -> 1h"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    board.activeKey = QString::fromLatin1(c.activeKey);
    EXPECT_EQ(sync("1h", c.options, c.market), c.expected);
  }
}

TEST_F(HomeIntervalSyncTest, APanelAlreadyOnTheIntervalOrABlueprintWithoutOneChangesNothing) {
  const BlueprintTradeMountIntervalSyncOptions byKey{.sourceChartWindowKey = QStringLiteral("Futures_BTCUSDT_15m")};
  EXPECT_EQ(sync(" 15M ", byKey), (std::pair<bool, QString>{true, QString()}));
  EXPECT_EQ(sync("", byKey), (std::pair<bool, QString>{false, QString()}));
  // Without the bridge nothing is found.
  registration.release();
  ServiceRegistry::instance().remove<HomePresentationBridgeService>({}, true);
  EXPECT_EQ(sync("1h", byKey), (std::pair<bool, QString>{false, QString()}));
}

// A detached chart window opened through the real window manager.
class WindowIntervalSyncTest : public test::ChartWindowSceneTest {};

TEST_F(WindowIntervalSyncTest, ADetachedSourceWindowSwitchesItsIntervalArgumentsAndTitleAndNotTheBoard) {
  auto open = ChartWindowPage::openWindow({.interval = QStringLiteral("15m"),
                                           .mode = QStringLiteral("USDT"),
                                           .prefix = QStringLiteral("BTC"),
                                           .suffix = QStringLiteral("USDT"),
                                           .symbol = QStringLiteral("BTCUSDT"),
                                           .type = QStringLiteral("Futures")});
  drive(open);
  windowing_test::result(std::move(open));
  windowing_test::pumpEvents();
  QString windowId;
  for (const AppWindowEntry& entry : manager->windows()) {
    if (entry.scene() == AppWindowSceneType::chart) windowId = entry.windowId();
  }
  ASSERT_FALSE(windowId.isEmpty());
  auto& bridge = ServiceRegistry::instance().put(std::make_unique<HomePresentationBridgeService>());
  IntervalBoard board;
  board.add("BTCUSDT", "15m");
  Lifetime registration;
  bridge.registerChartPresentation(board, registration);

  auto sync = BlueprintTradeMountChartIntervalSync::syncForDocument(
      blueprintOn("1h"), QStringLiteral("futures"), QStringLiteral("BTCUSDT"),
      {.allowFallbackWithoutSource = true, .sourceWindowId = QStringLiteral(" ") + windowId});
  drive(sync);
  EXPECT_TRUE(windowing_test::result(std::move(sync)));
  ChartWindowController* controller = tryFind<ChartWindowController>(ChartWindowController::tagFor(windowId));
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(controller->interval(), QStringLiteral("1h"));
  const std::optional<AppWindowEntry> entry = manager->findWindowById(windowId);
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->arguments().value(QStringLiteral("interval")), Value(QStringLiteral("1h")));
  EXPECT_EQ(entry->arguments().value(QStringLiteral("symbol")), Value(QStringLiteral("BTCUSDT")));
  EXPECT_EQ(entry->title(), QStringLiteral("BTCUSDT · ") + GeneralUtils::getIntervalName(QStringLiteral("1h")));
  EXPECT_TRUE(board.changes.isEmpty());

  // A window id that names no chart window leaves the board to search.
  auto elsewhere = BlueprintTradeMountChartIntervalSync::syncForDocument(
      blueprintOn("4h"), QStringLiteral("futures"), QStringLiteral("BTCUSDT"),
      {.allowFallbackWithoutSource = true, .sourceWindowId = QStringLiteral("no-such-window")});
  drive(elsewhere);
  EXPECT_TRUE(windowing_test::result(std::move(elsewhere)));
  EXPECT_EQ(board.changes, QStringList{QStringLiteral("Futures_BTCUSDT_15m -> 4h")});
  EXPECT_EQ(controller->interval(), QStringLiteral("1h"));
  registration.release();
}

}  // namespace
}  // namespace kw
