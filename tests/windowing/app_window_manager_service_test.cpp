#include "windowing_test_support.h"

#include "engine/window_controller.h"
#include "windowing/services/app_window_command_bus.h"
#include "support/loopback.h"

#include <QCoreApplication>
#include <QPointer>

#include <optional>

#include <gtest/gtest.h>

namespace kw {
namespace {

using windowing_test::pumpEvents;
using windowing_test::WindowingTest;
using Scene = AppWindowSceneType;
using Container = AppWindowContainerType;

// Counts (and, when asked, swallows) the native destroy requests, as a
// toolkit would that never destroys the window.
class DestroyRequestFilter : public QObject {
 public:
  explicit DestroyRequestFilter(bool swallow) : swallow_(swallow) { QCoreApplication::instance()->installEventFilter(this); }
  ~DestroyRequestFilter() override { QCoreApplication::instance()->removeEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != WindowController::destroyRequestEventType()) return false;
    ++count;
    return swallow_;
  }
  int count = 0;

 private:
  bool swallow_;
};

class AppWindowManagerServiceTest : public WindowingTest {
 protected:
  void SetUp() override {
    WindowingTest::SetUp();
    manager->syncPlatformViews(engine.viewMetrics());  // the main window on view 0
    runner.calls.clear();
  }

  QString open(AppWindowOpenRequest request) {
    QCoro::Task<QString> task = manager->openWindow(std::move(request));
    drive(task);
    EXPECT_TRUE(task.isReady());
    return task.isReady() ? windowing_test::result(std::move(task)) : QString();
  }
};

struct SceneCase {
  const char* name;
  Scene scene;
  Container container;
  std::optional<QSizeF> preferredSize;
  std::optional<QSizeF> minSize;
  bool fixedSize;
  bool showSystemTitleBar;
  std::optional<QString> parentWindowId;
  QSize expectedSize;
  // The spawn, placement and binding calls, with "V" for the new view.
  std::vector<std::string> placement;
};

const SceneCase kSceneCases[] = {
    {"settings", Scene::settings, Container::dialog, QSizeF(860, 620), std::nullopt, true, false, std::nullopt,
     QSize(860, 620), {"prepareNextWindowSpawnOnCurrentScreen", "centerWindowOnCurrentScreen targetViewId=V"}},
    {"depth", Scene::depth, Container::regular, QSizeF(420, 720), std::nullopt, false, false,
     QStringLiteral("main_window"), QSize(420, 720),
     {"prepareNextWindowSpawnOnParentByViewId parentViewId=0", "centerWindowOnParentByViewId targetViewId=V parentViewId=0"}},
    {"createOrder", Scene::createOrder, Container::dialog, QSizeF(400, 560.4), std::nullopt, false, false,
     QStringLiteral("main_window"), QSize(400, 560),
     {"prepareNextWindowSpawnOnCurrentScreen", "centerWindowOnParentByViewId targetViewId=V parentViewId=0"}},
    {"blueprintTradeMount", Scene::blueprintTradeMount, Container::modalDialog, QSizeF(980, 700), std::nullopt,
     false, false, std::nullopt, QSize(980, 700),
     {"prepareNextWindowSpawnOnParentByViewId parentViewId=0", "bindChildWindowToParentByViewId parentViewId=0 childViewId=V",
      "centerWindowOnParentByViewId targetViewId=V parentViewId=0"}},
    {"blueprintsOrderRecord", Scene::blueprintsOrderRecord, Container::regular, std::nullopt, QSizeF(900, 600),
     false, true, std::nullopt, QSize(1024, 768),
     {"prepareNextWindowSpawnOnCurrentScreen", "centerWindowOnCurrentScreen targetViewId=V"}},
    {"blueprintProjectParameter", Scene::blueprintProjectParameter, Container::dialog, std::nullopt,
     QSizeF(520, 400), true, false, std::nullopt, QSize(520, 400),
     {"prepareNextWindowSpawnOnCurrentScreen", "centerWindowOnCurrentScreen targetViewId=V"}},
    {"chart", Scene::chart, Container::regular, std::nullopt, std::nullopt, false, false, std::nullopt,
     QSize(1024, 768), {"prepareNextWindowSpawnOnCurrentScreen", "centerWindowOnCurrentScreen targetViewId=V"}},
    {"backtest", Scene::backtest, Container::regular, QSizeF(1280, 800), std::nullopt, false, false, std::nullopt,
     QSize(1280, 800), {"prepareNextWindowSpawnOnCurrentScreen", "centerWindowOnCurrentScreen targetViewId=V"}},
    {"debug", Scene::debug, Container::regular, QSizeF(1280, 800), QSizeF(1000, 700), false, true, std::nullopt,
     QSize(1280, 800), {"prepareNextWindowSpawnOnCurrentScreen", "centerWindowOnCurrentScreen targetViewId=V"}},
};

void PrintTo(const SceneCase& c, std::ostream* os) { *os << c.name; }

class OpenSceneTest : public AppWindowManagerServiceTest, public ::testing::WithParamInterface<SceneCase> {};

std::string withView(std::string text, qint64 viewId) {
  for (size_t at = text.find("=V"); at != std::string::npos; at = text.find("=V")) {
    text.replace(at + 1, 1, std::to_string(viewId));
  }
  return text;
}

TEST_P(OpenSceneTest, OpensARealWindowWithTheRequestedSizeChromeAndPlacement) {
  const SceneCase& c = GetParam();
  AppWindowOpenRequest request(c.scene, QStringLiteral(" Title "));
  request.containerType = c.container;
  request.preferredSize = c.preferredSize;
  request.minSize = c.minSize;
  request.chrome.fixedSize = c.fixedSize;
  request.chrome.showSystemTitleBar = c.showSystemTitleBar;
  request.parentWindowId = c.parentWindowId;
  const QString id = open(request);
  ASSERT_EQ(id, request.windowId);

  WindowController* controller = manager->controllerOf(id);
  ASSERT_NE(controller, nullptr);
  QWidget* window = controller->window();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->size(), c.expectedSize);
  EXPECT_EQ(window->windowTitle(), "Title");
  EXPECT_EQ(window->windowType() == Qt::Dialog, c.container != Container::regular);
  if (c.fixedSize) {
    EXPECT_EQ(window->minimumSize(), c.expectedSize);
    EXPECT_EQ(window->maximumSize(), c.expectedSize);
  } else if (c.minSize) {
    EXPECT_EQ(window->minimumSize(), c.minSize->toSize());
    EXPECT_EQ(window->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
  }

  const qint64 viewId = controller->viewId();
  const auto entry = manager->findWindowById(id);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->lifecycleState(), AppWindowLifecycleState::attached);
  EXPECT_EQ(entry->viewId(), viewId);
  EXPECT_EQ(manager->resolveWindowEntryForViewId(viewId)->windowId(), id);

  std::vector<std::string> expected{withView(c.placement[0], viewId), "prepareNextWindowChrome",
                                    withView("configureWindowChromeByViewId targetViewId=V", viewId)};
  for (size_t i = 1; i < c.placement.size(); ++i) expected.push_back(withView(c.placement[i], viewId));
  expected.push_back(withView("activateWindowByViewId targetViewId=V", viewId));
  expected.push_back(withView("activateWindowByViewId targetViewId=V", viewId));
  EXPECT_EQ(runner.texts(), expected);

  // The chrome travels with both chrome calls, the minimum only when known.
  for (const auto& call : {runner.named(QStringLiteral("prepareNextWindowChrome")).at(0),
                           runner.named(QStringLiteral("configureWindowChromeByViewId")).at(0)}) {
    EXPECT_EQ(call.arguments.value(QStringLiteral("fixedSize")).toBool(), c.fixedSize);
    EXPECT_EQ(call.arguments.value(QStringLiteral("showSystemTitleBar")).toBool(), c.showSystemTitleBar);
    EXPECT_EQ(call.arguments.value(QStringLiteral("preferredWidth")).toInt(), c.expectedSize.width());
    EXPECT_EQ(call.arguments.value(QStringLiteral("preferredHeight")).toInt(), c.expectedSize.height());
    EXPECT_EQ(call.arguments.contains(QStringLiteral("minWidth")), c.minSize.has_value() || c.fixedSize);
  }
  const auto activations = runner.named(QStringLiteral("activateWindowByViewId"));
  ASSERT_EQ(activations.size(), 2u);
  EXPECT_EQ(activations[1].atMs - activations[0].atMs, 32);
}

INSTANTIATE_TEST_SUITE_P(NineScenes, OpenSceneTest, ::testing::ValuesIn(kSceneCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppWindowManagerServiceTest, AnOpenSingletonIsFocusedNotOpenedTwice) {
  AppWindowOpenRequest first(Scene::settings, QStringLiteral("Settings"));
  first.singletonKey = QStringLiteral("settings");
  const QString id = open(first);
  runner.calls.clear();

  AppWindowOpenRequest again(Scene::settings, QStringLiteral("Settings"));
  again.singletonKey = QStringLiteral(" settings ");
  EXPECT_EQ(open(again), id);
  EXPECT_EQ(requests.size(), 1u);
  EXPECT_EQ(manager->windows().size(), 2u);  // main window and settings
  const qint64 viewId = manager->controllerOf(id)->viewId();
  EXPECT_EQ(runner.texts(), (std::vector<std::string>{"activateWindowByViewId targetViewId=" + std::to_string(viewId),
                                                      "activateWindowByViewId targetViewId=" + std::to_string(viewId)}));
}

TEST_F(AppWindowManagerServiceTest, ASingletonStillOpeningIsNotOpenedASecondTime) {
  AppWindowOpenRequest first(Scene::depth, QStringLiteral("Depth"));
  first.singletonKey = QStringLiteral("depth:BTCUSDT");
  AppWindowOpenRequest second = first;
  second.windowId = AppWindowOpenRequest::makeWindowId(Scene::depth);

  QCoro::Task<QString> a = manager->openWindow(first);
  QCoro::Task<QString> b = manager->openWindow(second);
  drive(a);
  drive(b);
  ASSERT_TRUE(a.isReady() && b.isReady());
  EXPECT_EQ(windowing_test::result(std::move(a)), first.windowId);
  EXPECT_EQ(windowing_test::result(std::move(b)), first.windowId);
  EXPECT_EQ(requests.size(), 1u);
}

TEST_F(AppWindowManagerServiceTest, AStaleSingletonWithoutANativeWindowIsReplaced) {
  // A record left behind by a window that lost its native side.
  AppWindowOpenRequest stale(Scene::settings, QStringLiteral("Settings"));
  stale.singletonKey = QStringLiteral("settings");
  manager->registry().openWindow(stale);
  manager->registry().attachPendingWindowToView(42, stale.windowId);

  AppWindowOpenRequest fresh(Scene::settings, QStringLiteral("Settings"));
  fresh.singletonKey = QStringLiteral("settings");
  const QString id = open(fresh);
  EXPECT_EQ(id, fresh.windowId);
  EXPECT_NE(id, stale.windowId);
  EXPECT_FALSE(manager->findWindowById(stale.windowId));
  ASSERT_NE(manager->controllerOf(id), nullptr);
  EXPECT_EQ(requests.size(), 1u);
}

TEST_F(AppWindowManagerServiceTest, CloseWaitsForTheWindowToBeDestroyed) {
  const QString id = open(AppWindowOpenRequest(Scene::chart, QStringLiteral("BTCUSDT")));
  QPointer<QWidget> window = manager->controllerOf(id)->window();

  QCoro::Task<void> close = manager->closeWindow(id);
  QCoro::Task<void> second = manager->closeWindow(id);  // shares the first close
  EXPECT_FALSE(close.isReady());
  pumpEvents();
  EXPECT_TRUE(close.isReady());
  EXPECT_TRUE(second.isReady());
  EXPECT_TRUE(window.isNull());
  EXPECT_TRUE(manager->managedWindowIds().isEmpty());
  EXPECT_FALSE(manager->findWindowById(id));
  // The view went with its window: no placeholder stays behind.
  manager->syncPlatformViews(engine.viewMetrics());
  EXPECT_EQ(manager->windows().size(), 1u);
}

TEST_F(AppWindowManagerServiceTest, ACloseThatIsNeverReportedEndsAfter1200MsAndTakesTheWindowDown) {
  const QString id = open(AppWindowOpenRequest(Scene::backtest, QStringLiteral("Backtest")));
  QPointer<QWidget> window = manager->controllerOf(id)->window();
  DestroyRequestFilter neverDestroys(true);

  QCoro::Task<void> close = manager->closeWindow(id);
  advance(1199);
  EXPECT_FALSE(close.isReady());
  EXPECT_FALSE(window.isNull());
  advance(1);
  EXPECT_TRUE(close.isReady());
  EXPECT_EQ(neverDestroys.count, 1);
  // Hidden and destroyed before the record went: nothing left on screen.
  EXPECT_TRUE(window.isNull());
  EXPECT_FALSE(manager->findWindowById(id));
  EXPECT_TRUE(manager->managedWindowIds().isEmpty());
  manager->syncPlatformViews(engine.viewMetrics());
  EXPECT_EQ(manager->windows().size(), 1u);
}

TEST_F(AppWindowManagerServiceTest, AUserCloseOfTheWindowGoesThroughTheManager) {
  const QString id = open(AppWindowOpenRequest(Scene::debug, QStringLiteral("Debug")));
  QPointer<QWidget> window = manager->controllerOf(id)->window();
  window->close();  // what the title bar or the runner's user close does
  pumpEvents();
  EXPECT_TRUE(window.isNull());
  EXPECT_FALSE(manager->findWindowById(id));
}

TEST_F(AppWindowManagerServiceTest, LosingTheMainWindowClosesEveryOtherWindowOnce) {
  std::vector<QPointer<QWidget>> windows;
  QStringList ids;
  for (Scene scene : {Scene::chart, Scene::depth, Scene::settings}) {
    ids << open(AppWindowOpenRequest(scene, {}));
    windows.emplace_back(manager->controllerOf(ids.back())->window());
  }
  DestroyRequestFilter counting(false);
  mainWindow.reset();
  // Several synchronisations see the main view missing.
  manager->syncPlatformViews(engine.viewMetrics());
  manager->syncPlatformViews(engine.viewMetrics());
  pumpEvents();
  manager->syncPlatformViews(engine.viewMetrics());
  advance(1);
  EXPECT_EQ(counting.count, 3);
  for (const auto& w : windows) EXPECT_TRUE(w.isNull());
  EXPECT_TRUE(manager->managedWindowIds().isEmpty());
  for (const QString& id : ids) EXPECT_FALSE(manager->findWindowById(id)) << id.toStdString();
}

TEST_F(AppWindowManagerServiceTest, CloseAllClosesTheSecondaryWindowsOneAfterAnother) {
  open(AppWindowOpenRequest(Scene::chart, {}));
  open(AppWindowOpenRequest(Scene::depth, {}));
  QCoro::Task<void> all = manager->closeAllSecondaryWindows();
  drive(all);
  EXPECT_TRUE(all.isReady());
  EXPECT_TRUE(manager->managedWindowIds().isEmpty());
  EXPECT_EQ(manager->windows().size(), 1u);
}

TEST_F(AppWindowManagerServiceTest, RecordsWithoutANativeWindow) {
  AppWindowOpenRequest request(Scene::market, {});
  manager->registry().openWindow(request);
  int commands = 0;
  Lifetime lifetime;
  manager->commandBus().commands().listen([&](const AppWindowCommand&) { ++commands; }, lifetime);

  // Focusing offers a command and touches no window.
  QCoro::Task<void> focus = manager->focusWindow(request.windowId);
  drive(focus);
  EXPECT_EQ(commands, 1);
  EXPECT_TRUE(runner.calls.empty());

  // Closing only removes the record; the main window is never closed.
  QCoro::Task<void> close = manager->closeWindow(request.windowId);
  QCoro::Task<void> closeMain = manager->closeWindow(QStringLiteral("main_window"));
  EXPECT_TRUE(close.isReady() && closeMain.isReady());
  EXPECT_FALSE(manager->findWindowById(request.windowId));
  EXPECT_TRUE(manager->findWindowById(QStringLiteral("main_window")));
}

TEST_F(AppWindowManagerServiceTest, WithoutANativeWindowTheOpenFailsAndLeavesNoRecord) {
  engine.setWindowFactory({});
  AppWindowOpenRequest request(Scene::chart, {});
  QCoro::Task<QString> task = manager->openWindow(request);
  drive(task);
  ASSERT_TRUE(task.isReady());
  EXPECT_THROW(windowing_test::result(std::move(task)), Error);
  EXPECT_FALSE(manager->findWindowById(request.windowId));
  EXPECT_TRUE(manager->pendingWindows().empty());
}

TEST_F(AppWindowManagerServiceTest, HeightRequestsCoalesceAndKeepTheWidthFloor) {
  AppWindowOpenRequest request(Scene::createOrder, {});
  request.preferredSize = QSizeF(320, 600);
  const QString id = open(request);
  QWidget* window = manager->controllerOf(id)->window();

  manager->resizeManagedWindowHeight(id, 500);
  advance(20);
  manager->resizeManagedWindowHeight(id, 520);
  advance(20);
  manager->resizeManagedWindowHeight(id, 540.2);
  advance(47);
  EXPECT_EQ(window->size(), QSize(320, 600));
  advance(1);
  EXPECT_EQ(window->size(), QSize(400, 540));
  EXPECT_EQ(window->minimumSize(), QSize(400, 540));
  EXPECT_EQ(window->maximumSize(), QSize(400, 540));

  // Within half a pixel of what was applied: nothing more happens.
  advance(200);
  manager->resizeManagedWindowHeight(id, 540.4);
  advance(300);
  EXPECT_EQ(window->size(), QSize(400, 540));

  // Nonsense heights and unknown windows are ignored.
  manager->resizeManagedWindowHeight(id, std::nan(""));
  manager->resizeManagedWindowHeight(id, -5);
  manager->resizeManagedWindowHeight(QStringLiteral("nope"), 700);
  advance(100);
  EXPECT_EQ(window->size(), QSize(400, 540));
}

TEST_F(AppWindowManagerServiceTest, ANewTitleReachesTheRecordAndTheNativeWindow) {
  const QString id = open(AppWindowOpenRequest(Scene::blueprintTradeMount, {}));
  manager->updateWindowTitle(id, QStringLiteral("Mount ETHUSDT"));
  EXPECT_EQ(manager->findWindowById(id)->title(), "Mount ETHUSDT");
  EXPECT_EQ(manager->controllerOf(id)->window()->windowTitle(), "Mount ETHUSDT");
  manager->updateWindowArguments(id, Value::object({{QStringLiteral("mountId"), 7}}));
  EXPECT_EQ(manager->findWindowById(id)->arguments().value(QStringLiteral("mountId")).toInt(), 7);
}

TEST_F(AppWindowManagerServiceTest, PrimaryViewWithoutTheMainWindow) {
  struct Case {
    QList<UiEngine::ViewMetrics> views;
    qint64 primary;
  };
  const Case cases[] = {
      {{{3, QSize(100, 100)}, {4, QSize(300, 200)}, {5, QSize(10, 10)}}, 4},
      {{{6, QSize(200, 100)}, {2, QSize(100, 200)}}, 2},  // equal areas: the smaller id
      {{{8, QSize(0, 0)}, {7, QSize(0, 0)}}, 7},
  };
  for (const Case& c : cases) {
    AppWindowManagerService fresh(manager->commandBus(), manager->sceneFactory());
    fresh.syncPlatformViews(c.views);
    EXPECT_EQ(fresh.findWindowById(QStringLiteral("main_window"))->viewId(), c.primary);
  }
}

// Where the manager's work waits when the manager goes, and how it goes:
// closed by the registry (the object lives on) or destroyed.
enum class Wait { spawnPosition, activationGap, closeConfirmation };
enum class Ending { closed, destroyed };

struct GoneCase {
  const char* name;
  Wait wait;
  Ending ending;
  // Window-control calls already on their way when the manager goes.
  size_t callsInFlight;
};

const GoneCase kGoneCases[] = {
    {"closedWhileTheSpawnPositionIsAsked", Wait::spawnPosition, Ending::closed, 1},
    {"destroyedWhileTheSpawnPositionIsAsked", Wait::spawnPosition, Ending::destroyed, 1},
    {"closedInTheActivationGap", Wait::activationGap, Ending::closed, 0},
    {"destroyedInTheActivationGap", Wait::activationGap, Ending::destroyed, 0},
    {"closedWhileACloseWaitsForTheToolkit", Wait::closeConfirmation, Ending::closed, 0},
    {"destroyedWhileACloseWaitsForTheToolkit", Wait::closeConfirmation, Ending::destroyed, 0},
};

void PrintTo(const GoneCase& c, std::ostream* os) { *os << c.name; }

template <class T>
QCoro::Task<void> awaitOnly(QCoro::Task<T> task) {
  co_await std::move(task);
}

class ManagerGoneTest : public AppWindowManagerServiceTest, public ::testing::WithParamInterface<GoneCase> {};

// The late answers, timers and window notices of a manager that is gone end
// its coroutines without touching it (the address sanitizer build sees any
// touch of a destroyed one); a closed one changes no record and calls the
// runner no more.
TEST_P(ManagerGoneTest, SuspendedWorkEndsWithoutTouchingTheManager) {
  const GoneCase& c = GetParam();
  auto own = std::make_unique<AppWindowManagerService>(manager->commandBus(), manager->sceneFactory());
  own->syncPlatformViews(engine.viewMetrics());
  std::optional<DestroyRequestFilter> neverDestroys;
  QString windowId;
  QCoro::Task<void> work;
  if (c.wait == Wait::closeConfirmation) {
    QCoro::Task<QString> opening = own->openWindow(AppWindowOpenRequest(Scene::chart, {}));
    drive(opening);
    ASSERT_TRUE(opening.isReady());
    windowId = windowing_test::result(std::move(opening));
    neverDestroys.emplace(true);
    work = own->closeWindow(windowId);
    pumpEvents();
  } else {
    AppWindowOpenRequest request(Scene::chart, {});
    windowId = request.windowId;
    work = awaitOnly(own->openWindow(request));
    if (c.wait == Wait::activationGap) {
      ASSERT_TRUE(test::pumpUntil([&] { return runner.named(QStringLiteral("activateWindowByViewId")).size() == 1; }));
      pumpEvents();  // its answer lands; the gap runs on manual time
    }
  }
  ASSERT_FALSE(work.isReady());
  const size_t requestsAtEnd = requests.size();
  const size_t callsAtEnd = runner.calls.size() + c.callsInFlight;

  if (c.ending == Ending::closed) {
    own->onClose();
  } else {
    own.reset();
  }
  advance(AppWindowManagerService::kCloseTimeoutMs + 100);

  EXPECT_TRUE(work.isReady());
  EXPECT_EQ(requests.size(), requestsAtEnd);
  EXPECT_EQ(runner.calls.size(), callsAtEnd) << runner.texts().back();
  if (own) {
    EXPECT_TRUE(own->managedWindowIds().isEmpty());
    EXPECT_TRUE(own->findWindowById(windowId)) << "a closed manager changes no record";
  }
}

INSTANTIATE_TEST_SUITE_P(Stages, ManagerGoneTest, ::testing::ValuesIn(kGoneCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kw
