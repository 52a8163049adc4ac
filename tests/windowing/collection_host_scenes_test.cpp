#include "windowing_test_support.h"

#include "shell/shortcuts/app_shortcut_host.h"
#include "windowing/widgets/app_window_collection_host.h"
#include "windowing/widgets/app_window_placeholder_page.h"
#include "windowing/widgets/app_window_scene_scope.h"
#include "windowing/widgets/app_window_secondary_scene_shell.h"
#include "windowing/widgets/linux_window_resize_frame.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace kw {
namespace {

using windowing_test::pumpEvents;
using windowing_test::WindowingTest;
using Scene = AppWindowSceneType;

class CollectionHostSceneTest : public WindowingTest {
 protected:
  void SetUp() override {
    WindowingTest::SetUp();
    find<AppWindowSceneFactory>().registerSceneBuilder(Scene::chart, [](QWidget* parent, const AppWindowEntry& e) {
      auto* page = new QLabel(e.arguments().value(QStringLiteral("symbol")).toString(), parent);
      page->setObjectName(QStringLiteral("chartPage"));
      return page;
    });
    host = std::make_unique<AppWindowCollectionHost>(engine, [this](QWidget* parent) -> QWidget* {
      ++mainBuilt;
      auto* w = new QWidget(parent);
      w->setObjectName(QStringLiteral("main"));
      return w;
    });
  }
  void TearDown() override {
    host.reset();
    WindowingTest::TearDown();
  }

  QString open(AppWindowOpenRequest request) {
    QCoro::Task<QString> task = manager->openWindow(std::move(request));
    drive(task);
    return windowing_test::result(std::move(task));
  }

  std::unique_ptr<AppWindowCollectionHost> host;
  int mainBuilt = 0;
};

TEST_F(CollectionHostSceneTest, TheMainViewShowsTheApplicationInsideTheResizeFrame) {
  EXPECT_EQ(mainBuilt, 1);
  auto* frame = qobject_cast<LinuxWindowResizeFrame*>(mainView->content());
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(host->contentOf(0), frame);
  EXPECT_EQ(host->sceneOf(0)->objectName(), "main");
  EXPECT_EQ(manager->findWindowById(QStringLiteral("main_window"))->viewId(), 0);
  // Resizes change no view id: nothing is rebuilt.
  mainWindow->resize(800, 600);
  EXPECT_EQ(mainBuilt, 1);
  EXPECT_EQ(mainView->content(), frame);
}

TEST_F(CollectionHostSceneTest, ASecondaryWindowShowsItsPageInAShellWithItsOwnEntry) {
  AppWindowOpenRequest request(Scene::chart, QStringLiteral("BTCUSDT 15m"));
  request.arguments = Value::object({{QStringLiteral("symbol"), QStringLiteral("BTCUSDT")}});
  const QString id = open(request);
  const qint64 viewId = manager->controllerOf(id)->viewId();

  AppWindowSecondarySceneShell* shell = host->shellOf(viewId);
  ASSERT_NE(shell, nullptr);
  EXPECT_EQ(shell->entry().windowId(), id);
  EXPECT_EQ(shell->windowTitle(), "BTCUSDT 15m");
  auto* page = shell->findChild<QLabel*>(QStringLiteral("chartPage"));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->text(), "BTCUSDT");

  // The page reads its window through the scope.
  EXPECT_EQ(AppWindowSceneScope::of(page).windowId(), id);
  EXPECT_EQ(AppWindowSceneScope::of(page).lifecycleState(), AppWindowLifecycleState::attached);

  // Commands from this window's shortcuts get this window's entry, so a
  // detached chart window acts on its own chart.
  const auto entry = AppWindowEntry::fromArgument(shell->shortcutHost().arguments().value(QStringLiteral("windowEntry")));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->windowId(), id);
  EXPECT_EQ(entry->arguments().value(QStringLiteral("symbol")).toString(), "BTCUSDT");
  EXPECT_EQ(shell->shortcutHost().scopes().size(), 1u);
  EXPECT_EQ(shell->shortcutHost().scopes()[0].id, "global");

  // A new title reaches the shell; the page is kept.
  QPointer<QLabel> samePage(page);
  manager->updateWindowTitle(id, QStringLiteral("ETHUSDT 1h"));
  EXPECT_EQ(host->shellOf(viewId), shell);
  EXPECT_EQ(shell->windowTitle(), "ETHUSDT 1h");
  EXPECT_FALSE(samePage.isNull());

  // Closing takes the window and its view away.
  QCoro::Task<void> close = manager->closeWindow(id);
  drive(close);
  EXPECT_EQ(host->contentOf(viewId), nullptr);
  EXPECT_EQ(manager->windows().size(), 1u);
}

TEST_F(CollectionHostSceneTest, AScenesWithoutABuilderShowTheRegisteredButNotConnectedPage) {
  AppWindowOpenRequest request(Scene::market, {});
  const QString id = open(request);
  AppWindowSecondarySceneShell* shell = host->shellOf(manager->controllerOf(id)->viewId());
  ASSERT_NE(shell, nullptr);
  auto* page = shell->findChild<AppWindowPlaceholderPage*>();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->entry().windowId(), id);
  EXPECT_EQ(page->entry().title(), "市场窗口");
  bool messageShown = false;
  for (QLabel* label : page->findChildren<QLabel*>()) {
    messageShown |= label->text() == QStringLiteral("当前场景已完成窗口注册，但独立窗口页面还没有接入。");
  }
  EXPECT_TRUE(messageShown);
  EXPECT_EQ(page->findChild<QPlainTextEdit*>()->toPlainText(), "无");
}

TEST_F(CollectionHostSceneTest, AViewNobodyClaimsShowsTheIdlePlaceholder) {
  QWidget stray;
  EngineView* view = engine.createView(&stray);
  AppWindowSecondarySceneShell* shell = host->shellOf(view->viewId());
  ASSERT_NE(shell, nullptr);
  EXPECT_EQ(shell->entry().windowId(), QStringLiteral("placeholder_%1").arg(view->viewId()));
  EXPECT_EQ(shell->entry().title(), "Idle window");
  ASSERT_NE(shell->findChild<AppWindowPlaceholderPage*>(), nullptr);
}

TEST(AppWindowSceneScopeTest, OutsideASecondaryWindowThereIsNoEntry) {
  QWidget lonely;
  EXPECT_FALSE(AppWindowSceneScope::maybeOf(&lonely));
  EXPECT_THROW(AppWindowSceneScope::of(&lonely), Error);
}

TEST(AppWindowSceneScopeTest, OnlyAReplacedEntryNotifiesDependents) {
  ScopedManualTime time;
  const AppWindowEntry entry(QStringLiteral("chart_1"), Scene::chart, QStringLiteral("T"),
                             Value::object({{QStringLiteral("symbol"), QStringLiteral("BTCUSDT")}}),
                             AppWindowLifecycleState::attached, 3);
  AppWindowSceneScope scope(entry, [](QWidget* parent, const AppWindowEntry&) { return new QWidget(parent); });
  int notified = 0;
  QObject::connect(&scope, &AppWindowSceneScope::entryChanged, [&] { ++notified; });
  scope.setEntry(entry);
  EXPECT_EQ(notified, 0);
  scope.setEntry(entry.copyWith({.viewId = std::optional<qint64>(9)}));
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(scope.entry().viewId(), 9);
}

TEST(AppWindowPlaceholderPageTest, ArgumentsShowAsIndentedJson) {
  ScopedManualTime time;
  const AppWindowEntry entry(QStringLiteral("depth_1"), Scene::depth, QStringLiteral("Depth"),
                             Value::object({{QStringLiteral("symbol"), QStringLiteral("BTCUSDT")}}),
                             AppWindowLifecycleState::pending);
  AppWindowPlaceholderPage page(entry);
  EXPECT_EQ(page.findChild<QPlainTextEdit*>()->toPlainText(), "{\n  \"symbol\": \"BTCUSDT\"\n}");
}

TEST(AppWindowPlaceholderPageTest, TitlesAndIdsShowAsWrittenNeverAsMarkup) {
  ScopedManualTime time;
  const QString markup = QStringLiteral("<b>Grid</b> <img src=x>");
  const AppWindowEntry entry(markup, Scene::depth, markup, Value::map(), AppWindowLifecycleState::pending);
  AppWindowPlaceholderPage page(entry);
  int shown = 0;
  for (QLabel* label : page.findChildren<QLabel*>()) {
    if (label->text() != markup) continue;
    ++shown;
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
  }
  EXPECT_GE(shown, 1);
}

TEST_F(CollectionHostSceneTest, AnEdgePressOfAFramelessWindowStartsANativeResize) {
  const QString id = open(AppWindowOpenRequest(Scene::backtest, {}));
  WindowController* controller = manager->controllerOf(id);
  QWidget* window = controller->window();
  window->setWindowFlag(Qt::FramelessWindowHint, true);  // what the runner's chrome does
  window->show();
  pumpEvents();
  auto* frame = qobject_cast<LinuxWindowResizeFrame*>(host->contentOf(controller->viewId()));
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(frame->bordersActive());
  runner.calls.clear();

  QWidget* corner = frame->childAt(frame->width() - 1, frame->height() - 1);
  ASSERT_NE(corner, nullptr);
  QTest::mousePress(corner, Qt::LeftButton, {}, QPoint(1, 1));
  pumpEvents();
  ASSERT_EQ(runner.calls.size(), 1u);
  EXPECT_EQ(runner.calls[0].text(), "startWindowResizeByViewId targetViewId=" + std::to_string(controller->viewId()));
  EXPECT_EQ(runner.calls[0].arguments.value(QStringLiteral("edges")).toInt(), int(Qt::BottomEdge | Qt::RightEdge));

  // A window with its native frame resizes itself: no borders.
  window->setWindowFlag(Qt::FramelessWindowHint, false);
  window->show();
  pumpEvents();
  EXPECT_FALSE(frame->bordersActive());
}

}  // namespace
}  // namespace kw
