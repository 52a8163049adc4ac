// The quick backtest and debug launches: the look-back range of each
// interval in local time, the launch's arguments, its busy flags and the
// toolbar's toggle, through the real window manager.
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_page.h"
#include "pages/blueprint/blueprint_canvas/blueprint_quick_launch_range.h"
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_fixture.h"
#include "pages/window/backtest/back_test_page.h"
#include "pages/window/backtest/back_test_standalone_page.h"
#include "pages/window/debug/blue_prints_debug_page.h"
#include "pages/window/debug/blue_prints_debug_standalone_page.h"
#include "support/scoped_machine_zone.h"
#include "windowing/windowing_test_support.h"

#include <QDateTime>

namespace kw {
namespace {

using test::awaitSync;

// The expected rule is days first, then months, so "1m" looks back 3 days and "1h" 6 months. The
// padded " 30m " row shows that the interval is trimmed before it is matched. Matching is
// case-sensitive: "1H" is not "1h" and gets the one-month rule, as do "2h", "1w", "1M" and the
// empty string.
TEST(BlueprintQuickLaunchRange, LookBackFollowsTheInterval) {
  const struct {
    const char* interval;
    QuickReplayRule rule;
  } cases[] = {{"1m", {3, 0}},  {"5m", {15, 0}}, {"15m", {0, 1}}, {" 30m ", {0, 3}}, {"1h", {0, 6}},
               {"4h", {0, 12}}, {"1d", {0, 12}}, {"2h", {0, 1}},  {"1w", {0, 1}},   {"1M", {0, 1}},
               {"1H", {0, 1}},  {"", {0, 1}}};
  for (const auto& c : cases) EXPECT_EQ(resolveIntervalDateRule(QString::fromLatin1(c.interval)), c.rule) << c.interval;
}

// The start is midnight of the shifted calendar date and the end is the last millisecond of today,
// each converted with the offset in force on its own date. For New York on 20 March 2024 with
// "5m", 15 days back is 5 March, whose midnight at UTC-5 is 05:00Z. The day ends at UTC-4, which
// is 03:59:59.999Z on the 21st. Subtracting 15 times 24 hours instead would miss midnight by the
// hour the clocks moved.
TEST(BlueprintQuickLaunchRange, RunsFromLocalMidnightByCalendarDaysToTheEndOfToday) {
  const struct {
    const char* zone;
    // Only the date and time parts are used. These values are built before the row's zone is in
    // force, so their instants belong to whatever zone the machine had then.
    QDateTime now;  // local wall time in the zone
    const char* interval;
    const char* start;  // UTC
    const char* end;    // UTC
  } cases[] = {
      {"UTC", {QDate(2024, 3, 31), QTime(12, 0)}, "15m", "2024-02-29T00:00:00.000Z", "2024-03-31T23:59:59.999Z"},
      {"Asia/Shanghai", {QDate(2025, 1, 10), QTime(0, 30)}, "1m", "2025-01-06T16:00:00.000Z",
       "2025-01-10T15:59:59.999Z"},
      {"Asia/Kolkata", {QDate(2024, 5, 31), QTime(23, 0)}, "1d", "2023-05-30T18:30:00.000Z",
       "2024-05-31T18:29:59.999Z"},
      // London's clocks go forward on 31 March 2024, New York's on 10 March and back on 3 November.
      {"Europe/London", {QDate(2024, 3, 31), QTime(18, 0)}, "15m", "2024-02-29T00:00:00.000Z",
       "2024-03-31T22:59:59.999Z"},
      {"America/New_York", {QDate(2024, 3, 20), QTime(9, 0)}, "5m", "2024-03-05T05:00:00.000Z",
       "2024-03-21T03:59:59.999Z"},
      {"America/New_York", {QDate(2024, 11, 5), QTime(9, 0)}, "1m", "2024-11-02T04:00:00.000Z",
       "2024-11-06T04:59:59.999Z"},
      {"America/New_York", {QDate(2024, 5, 31), QTime(9, 0)}, "30m", "2024-02-29T05:00:00.000Z",
       "2024-06-01T03:59:59.999Z"},
  };
  for (const auto& c : cases) {
    // The zone must be in force before now is built on the next line, because Qt::LocalTime is
    // resolved against the machine's zone. The range function takes only milliseconds and finds
    // the local day through that same zone.
    test::ScopedMachineZone zone(c.zone);
    const QDateTime now(c.now.date(), c.now.time(), Qt::LocalTime);
    const QuickReplayRange range = resolveQuickReplayRange(QString::fromLatin1(c.interval), now.toMSecsSinceEpoch());
    // Formatting in UTC with milliseconds keeps the row's zone out of the comparison and makes an
    // end that is one millisecond off visible.
    const auto utc = [](qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs); };
    EXPECT_EQ(utc(range.startTimeMs), QString::fromLatin1(c.start)) << c.zone << " " << c.interval;
    EXPECT_EQ(utc(range.endTimeMs), QString::fromLatin1(c.end)) << c.zone << " " << c.interval;
  }
}

// The arguments after the date are days, then months. A day that the target month lacks falls back
// to that month's last day: 31 March less one month would be 31 February, which becomes the 29th
// in 2024 and the 28th in 2023. The last row uses days instead, and 2 January less 3 days crosses
// the year to 30 December.
TEST(BlueprintQuickLaunchRange, MonthShiftsKeepTheDayWithinTheTargetMonth) {
  EXPECT_EQ(shiftDateByRule(QDate(2024, 3, 31), 0, -1), QDate(2024, 2, 29));
  EXPECT_EQ(shiftDateByRule(QDate(2023, 3, 31), 0, -1), QDate(2023, 2, 28));
  EXPECT_EQ(shiftDateByRule(QDate(2024, 1, 15), 0, -12), QDate(2023, 1, 15));
  EXPECT_EQ(shiftDateByRule(QDate(2024, 2, 29), 0, -12), QDate(2023, 2, 28));
  EXPECT_EQ(shiftDateByRule(QDate(2024, 1, 2), -3, 0), QDate(2023, 12, 30));
}


// The editor with the launch's inputs scripted: the compile check's answer,
// the last replay's symbol and the execution settings.
class LaunchEditor : public BlueprintController {
 public:
  using BlueprintController::BlueprintController;

  // It answers without suspending and counts its calls, so a test can tell from the count whether
  // a launch got as far as the compile check.
  QCoro::Task<bool> validateBacktestLaunchCompile(QObject*) override {
    compileCalls += 1;
    co_return compiles;
  }
  // The same symbol is returned for every blueprint. It is empty until a test sets it, which is
  // the case where the launch falls back to BTCUSDT.
  QString backtestChartSymbolFor(const QString&) const override { return replaySymbol; }
  QString activeExecutionInterval() const override { return QStringLiteral("15m"); }
  QString activeExecutionMarketType() const override { return marketType; }
  // This stays COIN even when marketType is spot, so an empty contract mode in a spot launch must
  // come from the launch code dropping it.
  QString activeExecutionContractMode() const override { return QStringLiteral("COIN"); }
  double activeExecutionInitialCapital() const override { return 1000; }
  double activeExecutionMargin() const override { return 50; }
  double activeExecutionLeverage() const override { return 20; }

  int compileCalls = 0;
  bool compiles = true;
  QString replaySymbol;
  QString marketType = QStringLiteral("futures");
};

// The canvas over the scripted editor, and the window services as start-up
// registers them (real manager, offscreen windows, recording runner).
class BlueprintQuickLaunchTest : public test::BlueprintCanvasFixture {
 protected:
  // The base SetUp runs first because the manager and store it provides go into the new
  // controller. The scripted editor takes the controller's place before the document is opened and
  // before the canvas is built over it, so both work on the same object. The display name is
  // padded on purpose: the launches below expect "Shown", which checks the trimming.
  void SetUp() override {
    BlueprintCanvasFixture::SetUp();
    Translations::instance().reset();
    Translation::ensureRegistered();
    Translations::instance().setLocale(kLocaleEnUs);
    controller = std::make_unique<LaunchEditor>(*manager, *store, options());
    // This is a second, non-owning pointer to the object that controller holds, kept to reach the
    // scripted fields. Replacing controller in a test would leave it dangling.
    editor = static_cast<LaunchEditor*>(controller.get());
    openDocuments({editorDocument("a", {}, {}, Value::object({{QStringLiteral("displayName"), Value(" Shown ")}}))});
    canvas = std::make_unique<BlueprintCanvasController>(*controller);
  }
  // The page goes first, since it was built over the canvas. The window services are undone only
  // if a test started them: the registry is reset while the main window still exists, and events
  // are pumped after each step so that work it queued runs before the next one.
  void TearDown() override {
    page.reset();
    if (windowsUp) {
      windowing_test::RecordingRunner::uninstall();
      ServiceRegistry::instance().reset();
      windowing_test::pumpEvents();
      mainWindow.reset();
      windowing_test::pumpEvents();
      // The engine is a member of this fixture, so a global pointer left behind would dangle in
      // the next test. It is cleared only if it still points to this engine.
      if (UiEngine::current() == &engine) UiEngine::setCurrent(nullptr);
    }
    BlueprintCanvasFixture::TearDown();
    Translations::instance().reset();
  }

  // Tests call this themselves, because one of them needs the manager to be absent. The order
  // matters: the command bus and the scene factory are registered before the manager, which is
  // constructed from both, and the main view is created before its metrics are handed to the
  // manager.
  void startWindowServices() {
    // Raised before any global is touched, so that TearDown undoes whatever follows.
    windowsUp = true;
    UiEngine::setCurrent(&engine);
    engine.enableMultiView();
    engine.setWindowFactory([](UiEngine& e, const EngineWindowRequest& request) { return createEngineWindow(e, request); });
    mainWindow = std::make_unique<QWidget>();
    engine.createView(mainWindow.get());
    auto& registry = ServiceRegistry::instance();
    registry.put(std::make_unique<AppWindowCommandBus>(std::make_unique<BroadcastStream<AppWindowCommand>>()),
                 RegisterOptions{{}, true});
    auto& scenes = registry.put(std::make_unique<AppWindowSceneFactory>(), RegisterOptions{{}, true});
    // The registry owns the manager and this pointer only borrows it, so it must not be used once
    // TearDown has reset the registry.
    windows = &registry.put(std::make_unique<AppWindowManagerService>(find<AppWindowCommandBus>(), scenes),
                            RegisterOptions{{}, true});
    runner.install();
    windows->syncPlatformViews(engine.viewMetrics());
    // These are the two scenes a quick launch can open. Each builder makes its page from the
    // window entry, which is how the launch's arguments reach the page.
    scenes.registerSceneBuilder(AppWindowSceneType::backtest, [](QWidget* parent, const AppWindowEntry& entry) -> QWidget* {
      return BackTestStandalonePage::fromEntry(entry, parent);
    });
    scenes.registerSceneBuilder(AppWindowSceneType::debug, [](QWidget* parent, const AppWindowEntry& entry) -> QWidget* {
      return BluePrintsDebugStandalonePage::fromEntry(entry, parent);
    });
  }

  // Runs the task to its end on manual time; its error rethrown.
  void drive(QCoro::Task<void> task) {
    // Readiness is tested before the clock moves, so a task that is already finished costs no
    // manual time. The limit of 5000 steps turns a launch that never ends into a failure instead
    // of a hang.
    for (int i = 0; i < 5000 && !task.isReady(); ++i) {
      time->advance(1);
      windowing_test::pumpEvents();
    }
    // A fatal assertion in a helper returns from the helper only, so the calling test carries on
    // after this failure.
    ASSERT_TRUE(task.isReady());
    windowing_test::result(std::move(task));
  }

  // The entries are copied out, so the result remains usable after later launches open or close
  // windows.
  std::vector<AppWindowEntry> windowsOf(AppWindowSceneType scene) const {
    std::vector<AppWindowEntry> out;
    for (const AppWindowEntry& entry : windows->windows()) {
      if (entry.scene() == scene) out.push_back(entry);
    }
    return out;
  }

  // The fixture owns the page. A second call would replace it and invalidate the reference
  // returned earlier.
  BlueprintCanvasPage& showPage() {
    page = std::make_unique<BlueprintCanvasPage>(*canvas);
    page->resize(900, 600);
    return *page;
  }

  LaunchEditor* editor = nullptr;
  bool windowsUp = false;
  UiEngine engine{QStringLiteral("test")};
  std::unique_ptr<QWidget> mainWindow;
  AppWindowManagerService* windows = nullptr;
  windowing_test::RecordingRunner runner;
  std::unique_ptr<BlueprintCanvasPage> page;
};

TEST_F(BlueprintQuickLaunchTest, TheLaunchRunsTheActiveSettingsOnTheReplaySymbolElseBtcusdt) {
  // The expected times below are built in UTC, while the launch takes its day from the machine's
  // zone, so the two must agree.
  test::ScopedMachineZone zone("UTC");
  const BlueprintDocument& document = *activeDocument();
  const qint64 now = QDateTime(QDate(2024, 3, 31), QTime(8, 0), Qt::UTC).toMSecsSinceEpoch();
  // The time is passed in, so the range can be checked exactly. At 08:00 on 31 March the "15m"
  // rule goes back one month to 29 February, and the end is the last millisecond of the 31st, not
  // the current time.
  const BackTestLaunch futures = BlueprintCanvasController::quickLaunchFor(*editor, document, now);
  EXPECT_EQ(futures, (BackTestLaunch{.blueprintId = QStringLiteral("a"),
                                     .blueprintName = QStringLiteral("Shown"),
                                     .contractMode = QStringLiteral("COIN"),
                                     .endTimeMs = QDateTime(QDate(2024, 3, 31), QTime(23, 59, 59, 999), Qt::UTC)
                                                      .toMSecsSinceEpoch(),
                                     .interval = QStringLiteral("15m"),
                                     .marketType = QStringLiteral("futures"),
                                     .initialCapital = 1000,
                                     .leverage = 20,
                                     .margin = 50,
                                     .startTimeMs = QDateTime(QDate(2024, 2, 29), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch(),
                                     .symbol = QStringLiteral("BTCUSDT")}));
  // The replay's symbol is trimmed and upper-cased before use, and resolveLaunchSymbol on the
  // canvas must give the same result as the launch.
  editor->replaySymbol = QStringLiteral(" ethusdt ");
  editor->marketType = QStringLiteral("spot");
  const BackTestLaunch spot = BlueprintCanvasController::quickLaunchFor(*editor, document, now);
  EXPECT_EQ(spot.symbol, QStringLiteral("ETHUSDT"));
  EXPECT_EQ(canvas->resolveLaunchSymbol(QStringLiteral("a")), QStringLiteral("ETHUSDT"));
  EXPECT_EQ(spot.contractMode, QString()) << "a spot run has no contract mode";
}

// The window services are deliberately not started. Both launches must report the missing manager
// as an error and still lower their busy flag, because a flag left up would make later launches be
// ignored.
TEST_F(BlueprintQuickLaunchTest, WithoutTheWindowManagerTheLaunchFailsAndItsFlagIsCleared) {
  const struct {
    bool debug;
    const char* message;
  } cases[] = {{false, "AppWindowManagerService is not registered, unable to open the backtest window."},
               {true, "AppWindowManagerService is not registered, unable to open the debug window."}};
  for (const auto& c : cases) {
    ObservableValue<bool>& flag = c.debug ? canvas->quickDebugLaunching() : canvas->quickBacktestLaunching();
    std::vector<bool> seen;
    // Declared after seen, so it is destroyed before the vector its listener writes to.
    Lifetime watching;
    flag.changes([&](const bool& on) { seen.push_back(on); }, watching);
    try {
      awaitSync(c.debug ? canvas->openQuickDebugWindow() : canvas->openQuickBacktestWindow());
      // Reached only if the launch did not throw. It records a failure that the handler below does
      // not swallow.
      ADD_FAILURE() << "no error";
    } catch (const Error& error) {
      EXPECT_EQ(QString::fromUtf8(error.what()), QString::fromUtf8(c.message));
    }
    // The listener sees changes only, not the value at subscription, so exactly one rise and one
    // fall are expected.
    EXPECT_EQ(seen, (std::vector<bool>{true, false})) << "on during the launch, off after its failure";
  }
}

// The two refusals are told apart by the compile count. A failed compile raises it to 1, while a
// missing active blueprint leaves it there, since that is tested before the compile check. The
// flag must be down after the first refusal, or the second call would return for the wrong reason.
TEST_F(BlueprintQuickLaunchTest, NoActiveBlueprintOrAFailedCompileOpensNothing) {
  startWindowServices();
  editor->compiles = false;
  drive(canvas->openQuickBacktestWindow());
  EXPECT_EQ(editor->compileCalls, 1);
  EXPECT_FALSE(canvas->quickBacktestLaunching().current());
  controller->state().activeBlueprintId.set(std::nullopt);
  drive(canvas->openQuickBacktestWindow());
  EXPECT_EQ(editor->compileCalls, 1) << "without an active blueprint nothing is checked";
  EXPECT_TRUE(windowsOf(AppWindowSceneType::backtest).empty());
}

// Both kinds of launch must hand their window the same arguments, so one loop checks the two
// scenes.
TEST_F(BlueprintQuickLaunchTest, ALaunchOpensItsWindowWithTheActiveBlueprintsArguments) {
  test::ScopedMachineZone zone("UTC");
  startWindowServices();
  drive(canvas->openQuickBacktestWindow());
  drive(canvas->openQuickDebugWindow());
  for (AppWindowSceneType scene : {AppWindowSceneType::backtest, AppWindowSceneType::debug}) {
    const std::vector<AppWindowEntry> opened = windowsOf(scene);
    ASSERT_EQ(opened.size(), 1u);
    const Value& args = opened[0].arguments();
    EXPECT_EQ(args.value(QStringLiteral("blueprintId")).toString(), QStringLiteral("a"));
    EXPECT_EQ(args.value(QStringLiteral("blueprintName")).toString(), QStringLiteral("Shown"));
    EXPECT_EQ(args.value(QStringLiteral("symbol")).toString(), QStringLiteral("BTCUSDT"));
    EXPECT_EQ(args.value(QStringLiteral("contractMode")).toString(), QStringLiteral("COIN"));
    EXPECT_EQ(args.value(QStringLiteral("autoStart")), Value(true));
    // The launch reads the fixture's manual clock, so the expected end of day is derived from that
    // clock and not from the real date.
    EXPECT_EQ(args.value(QStringLiteral("endTimeMs")).toInt(),
              QDateTime(QDateTime::fromMSecsSinceEpoch(time->nowMs(), Qt::UTC).date(), QTime(23, 59, 59, 999), Qt::UTC)
                  .toMSecsSinceEpoch());
  }
  // One compile check for each of the two launches.
  EXPECT_EQ(editor->compileCalls, 2);
  EXPECT_EQ(controller->state().openedBlueprintIds.current(), QStringList{"a"}) << "the launch opens its tab";
  EXPECT_FALSE(canvas->quickBacktestLaunching().current());
  EXPECT_FALSE(canvas->quickDebugLaunching().current());
}

// The toggle has three outcomes, tried in this order: resume if paused, stop if a replay runs,
// otherwise launch. The running and paused flags are set by hand on the controller, so no real
// replay is needed.
TEST_F(BlueprintQuickLaunchTest, TheToolbarToggleResumesStopsOrLaunches) {
  startWindowServices();
  BlueprintCanvasPage& p = showPage();
  drive(canvas->openQuickBacktestWindow());
  drive(canvas->openQuickDebugWindow());
  const auto openCount = [&] {
    return windowsOf(AppWindowSceneType::backtest).size() + windowsOf(AppWindowSceneType::debug).size();
  };
  ASSERT_EQ(openCount(), 2u);

  // Paused: the toggle resumes and closes nothing.
  controller->isBacktestRunning().set(true);
  controller->isBacktestPaused().set(true);
  // Running is also true here, so this shows that paused is looked at before running. Otherwise
  // the toggle would have closed the backtest window.
  drive(p.toggleToolbarBacktest());
  EXPECT_FALSE(controller->isBacktestPaused().current());
  EXPECT_EQ(openCount(), 2u);
  // A debug replay runs: the toggle stops and closes the backtest windows only.
  controller->isBacktestRunning().set(false);
  controller->isDebugReplayRunning().set(true);
  // A debug replay alone is enough for the toggle to stop rather than launch, yet the debug window
  // must survive.
  drive(p.toggleToolbarBacktest());
  EXPECT_TRUE(windowsOf(AppWindowSceneType::backtest).empty());
  EXPECT_EQ(windowsOf(AppWindowSceneType::debug).size(), 1u);
  // The debug action waits while a replay runs.
  const int compiles = editor->compileCalls;
  // An unchanged compile count shows that the action returned before it began a launch.
  drive(p.openToolbarDebugWindow());
  EXPECT_EQ(editor->compileCalls, compiles);
  // Nothing runs: the toggle launches.
  controller->isDebugReplayRunning().set(false);
  // The stop above closed the backtest window, so a count of one here means a new window.
  drive(p.toggleToolbarBacktest());
  EXPECT_EQ(windowsOf(AppWindowSceneType::backtest).size(), 1u);
}

// The first launch runs up to its first suspension inside the call, so its flag is already up when
// the second request arrives. No time passes and no events are pumped between the two, which
// leaves the flag as the only thing that can hold the second back.
TEST_F(BlueprintQuickLaunchTest, ASecondLaunchWhileOneRunsIsIgnored) {
  startWindowServices();
  auto first = canvas->openQuickBacktestWindow();
  EXPECT_TRUE(canvas->quickBacktestLaunching().current());
  auto second = canvas->openQuickBacktestWindow();
  EXPECT_TRUE(second.isReady()) << "the second request returns at once";
  // A task can only be moved, and the first launch has to be finished here before its window can
  // be counted.
  drive(std::move(first));
  EXPECT_EQ(editor->compileCalls, 1);
  EXPECT_EQ(windowsOf(AppWindowSceneType::backtest).size(), 1u);
}

}  // namespace
}  // namespace kw
