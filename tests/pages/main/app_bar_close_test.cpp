/*
 * Checks the order in which windows go when the close light of the main window is tapped: the
 * secondary windows first, the main window last. The fixture builds the main page inside the test
 * window manager, and the runner records the calls made to the platform.
 */
#include "kit/components/window_chart_style_bar.h"
#include "pages/main/app_bar/app_bar_widgets.h"
#include "pages/main/bindings/main_binding.h"
#include "pages/main/main_page.h"
#include "windowing/windowing_test_support.h"

#include <QMouseEvent>

#include <optional>

namespace kw {
namespace {

using windowing_test::WindowingTest;
using Scene = AppWindowSceneType;

// The red light with the window manager service and secondary windows open.
class AppBarCloseTest : public WindowingTest {
 protected:
  void SetUp() override {
    WindowingTest::SetUp();
    manager->syncPlatformViews(engine.viewMetrics());
    MainBinding().dependencies();
    page = new MainPage;
    mainView->setContent(page);
    mainWindow->show();
    windowing_test::pumpEvents();
  }

  QString open(AppWindowOpenRequest request) {
    QCoro::Task<QString> task = manager->openWindow(std::move(request));
    drive(task);
    // A task that is still unfinished after being driven gives an empty id, which the ASSERT in
    // the test reports, instead of reading a result that is not there.
    return task.isReady() ? windowing_test::result(std::move(task)) : QString();
  }

  static void tap(QWidget* light) {
    const QPointF at = QRectF(light->rect()).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent event(type, at, at, light->mapToGlobal(at), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QCoreApplication::sendEvent(light, &event);
    }
  }

  MainPage* page = nullptr;
};

TEST_F(AppBarCloseTest, TheMainWindowClosesLastAfterEverySecondaryWindow) {
  ASSERT_FALSE(open(AppWindowOpenRequest(Scene::chart, {})).isEmpty());
  ASSERT_FALSE(open(AppWindowOpenRequest(Scene::depth, {})).isEmpty());
  ASSERT_EQ(manager->managedWindowIds().size(), 2);
  // Drops what opening the two windows recorded, so the final check sees just the calls made while
  // closing.
  runner.calls.clear();

  tap(page->appBar()->closeButton());
  // The moment the main window is told to close, no secondary window is left.
  std::optional<qsizetype> leftWhenMainCloses;
  // Going one millisecond at a time catches the first moment the close call appears, before later
  // steps could change the number of windows. The limit of 3000 ends the loop if the call never
  // comes.
  for (int ms = 0; ms < 3000 && !leftWhenMainCloses; ++ms) {
    advance(1);
    if (!runner.named(QStringLiteral("closeCurrentWindow")).empty()) {
      leftWhenMainCloses = manager->managedWindowIds().size();
    }
  }
  ASSERT_TRUE(leftWhenMainCloses.has_value());
  EXPECT_EQ(*leftWhenMainCloses, 0);
  // Gives a repeated or late call time to show up before the list is compared as a whole.
  advance(100);
  EXPECT_EQ(runner.texts(), std::vector<std::string>{"closeCurrentWindow"});
}

}  // namespace
}  // namespace kw
