#include "windowing/widgets/window_bar_binding.h"

#include "common/i18n/translation.h"
#include "engine/ui_engine.h"
#include "foundation/scheduler.h"
#include "kit/components/title_bar_test_support.h"
#include "kit/components/window_bar.h"
#include "kit/components/window_chart_style_bar.h"

#include <QTest>

#include <memory>

namespace kw {
namespace {

using testing::WindowControlRecorder;

class WindowBarBindingTest : public ::testing::Test {
 protected:
  void SetUp() override { Translation::ensureRegistered(); }

  // A bound chart-style bar in a second engine view (ids 0 and 1 exist). A
  // shown view is activated by the platform; a hidden one hears focus only
  // from the test.
  WindowChartStyleBar* chartBarInView(bool shown = true) {
    mainView_.reset(engine_.createView());
    view_.reset(engine_.createView());
    auto* bar = new WindowChartStyleBar({.centerBuilder = [this](bool focused) {
      builtWith.push_back(focused);
      return testing::colourBox(Qt::gray, QSize(60, 12));
    }});
    binding_ = WindowBarBinding::bind(*bar);
    view_->setContent(bar);
    view_->resize(340, WindowChartStyleBar::kHeight);
    if (shown) view_->show();
    runner_.settle();
    return bar;
  }

  void focusEvent(EngineView& view, QEvent::Type type) {
    QEvent event(type);
    QCoreApplication::sendEvent(&view, &event);
    runner_.settle();
  }

  static void click(QWidget* target, QPoint at) {
    QTest::mousePress(target, Qt::LeftButton, {}, at);
    QTest::mouseRelease(target, Qt::LeftButton, {}, at);
  }
  static void dragOn(QWidget* target, QPoint from, QPoint to) {
    QTest::mousePress(target, Qt::LeftButton, {}, from);
    QTest::mouseMove(target, from + QPoint(1, 1));
    QTest::mouseMove(target, to);
    QTest::mouseRelease(target, Qt::LeftButton, {}, to);
  }

  ScopedManualTime time_;
  UiEngine engine_{QStringLiteral("test")};
  std::unique_ptr<EngineView> mainView_;
  std::unique_ptr<EngineView> view_;
  WindowBarBinding* binding_ = nullptr;
  WindowControlRecorder runner_;
  std::vector<bool> builtWith;
};

TEST_F(WindowBarBindingTest, AnEarlyLossOfFocusKeepsTheBarFocused) {
  WindowChartStyleBar* bar = chartBarInView(false);
  EXPECT_EQ(binding_->viewId(), view_->viewId());
  EXPECT_TRUE(bar->isFocused());
  EXPECT_FALSE(binding_->isFocusKnown());

  focusEvent(*view_, QEvent::WindowDeactivate);
  EXPECT_TRUE(bar->isFocused());

  // Another window's focus is not ours.
  focusEvent(*mainView_, QEvent::WindowActivate);
  EXPECT_FALSE(binding_->isFocusKnown());

  focusEvent(*view_, QEvent::WindowActivate);
  EXPECT_TRUE(binding_->isFocusKnown());
  focusEvent(*view_, QEvent::WindowDeactivate);
  EXPECT_FALSE(bar->isFocused());
  EXPECT_EQ(builtWith, (std::vector<bool>{true, false}));

  focusEvent(*view_, QEvent::WindowActivate);
  EXPECT_TRUE(bar->isFocused());
  EXPECT_EQ(builtWith, (std::vector<bool>{true, false, true}));
}

TEST_F(WindowBarBindingTest, FocusReportsAndEnteringAViewRefreshTheMaximisedState) {
  runner_.maximized = true;
  WindowChartStyleBar* bar = chartBarInView(false);
  EXPECT_EQ(runner_.methodsText(), "isWindowMaximizedByViewId");
  EXPECT_EQ(runner_.calls[0].arguments, Value::object({{"targetViewId", view_->viewId()}}));
  EXPECT_TRUE(bar->isMaximized());

  runner_.maximized = false;
  focusEvent(*view_, QEvent::WindowActivate);
  EXPECT_EQ(runner_.methodsText(), "isWindowMaximizedByViewId,isWindowMaximizedByViewId");
  EXPECT_FALSE(bar->isMaximized());
}

TEST_F(WindowBarBindingTest, TheLightsMinimiseAndToggleMaximiseTheirOwnWindow) {
  WindowChartStyleBar* bar = chartBarInView();
  runner_.calls.clear();
  const Value target = Value::object({{"targetViewId", view_->viewId()}});

  click(bar->minimizeButton(), QPoint(6, 6));
  ASSERT_TRUE(runner_.waitForCalls(1));
  EXPECT_EQ(runner_.methodsText(), "minimizeWindowByViewId");
  EXPECT_EQ(runner_.calls[0].arguments, target);

  runner_.calls.clear();
  runner_.maximized = false;
  time_->advance(1000);
  click(bar->maximizeButton(), QPoint(6, 6));
  ASSERT_TRUE(runner_.waitForCalls(2));
  EXPECT_EQ(runner_.methodsText(), "isWindowMaximizedByViewId,maximizeWindowByViewId");
  EXPECT_EQ(runner_.calls[1].arguments, target);
  EXPECT_TRUE(bar->isMaximized());

  runner_.calls.clear();
  runner_.maximized = true;
  time_->advance(1000);
  click(bar->maximizeButton(), QPoint(6, 6));
  ASSERT_TRUE(runner_.waitForCalls(2));
  EXPECT_EQ(runner_.methodsText(), "isWindowMaximizedByViewId,unmaximizeWindowByViewId");
  EXPECT_FALSE(bar->isMaximized());

  // A double click on the bar goes the same way.
  runner_.calls.clear();
  runner_.maximized = false;
  time_->advance(1000);
  click(bar, QPoint(250, 17));
  time_->advance(100);
  click(bar, QPoint(250, 17));
  ASSERT_TRUE(runner_.waitForCalls(2));
  EXPECT_EQ(runner_.methodsText(), "isWindowMaximizedByViewId,maximizeWindowByViewId");
  EXPECT_TRUE(bar->isMaximized());
}

TEST_F(WindowBarBindingTest, DragsMoveTheViewsWindowFromWhereThePressWas) {
  WindowChartStyleBar* bar = chartBarInView();
  runner_.calls.clear();
  dragOn(bar, QPoint(250, 17), QPoint(290, 20));
  ASSERT_TRUE(runner_.waitForCalls(1));
  ASSERT_EQ(runner_.methodsText(), "startWindowDragByViewId");
  const QPointF global = bar->mapToGlobal(QPointF(250, 17));
  EXPECT_EQ(runner_.calls[0].arguments, Value::object({{"targetViewId", view_->viewId()},
                                                       {"globalX", global.x()},
                                                       {"globalY", global.y()}}));
}

TEST_F(WindowBarBindingTest, WithoutAViewTheBarAddressesTheMainWindow) {
  WindowChartStyleBar bar({});
  WindowBarBinding* binding = WindowBarBinding::bind(bar);
  bar.resize(340, WindowChartStyleBar::kHeight);
  bar.show();
  runner_.settle();
  EXPECT_EQ(binding->viewId(), std::nullopt);
  EXPECT_TRUE(runner_.calls.empty());  // nothing to refresh without a view

  click(bar.minimizeButton(), QPoint(6, 6));
  click(bar.maximizeButton(), QPoint(6, 6));
  dragOn(&bar, QPoint(200, 17), QPoint(240, 20));
  ASSERT_TRUE(runner_.waitForCalls(4));
  QStringList methods = runner_.methods();
  std::sort(methods.begin(), methods.end());
  EXPECT_EQ(methods, (QStringList{"isCurrentWindowMaximized", "maximizeCurrentWindow", "minimizeCurrentWindow",
                                  "startCurrentWindowDrag"}));
}

TEST_F(WindowBarBindingTest, MovingTheBarIntoAViewFollowsThatView) {
  WindowChartStyleBar* bar = new WindowChartStyleBar({});
  WindowBarBinding* binding = WindowBarBinding::bind(*bar);
  view_.reset(engine_.createView());
  std::unique_ptr<EngineView> other(engine_.createView());
  view_->setContent(bar);
  runner_.settle();
  EXPECT_EQ(binding->viewId(), view_->viewId());

  focusEvent(*view_, QEvent::WindowActivate);
  focusEvent(*view_, QEvent::WindowDeactivate);
  EXPECT_FALSE(bar->isFocused());
  other->setContent(bar);
  runner_.settle();
  EXPECT_EQ(binding->viewId(), other->viewId());
  EXPECT_TRUE(bar->isFocused()) << "a new window counts as focused";
  EXPECT_FALSE(binding->isFocusKnown());
  focusEvent(*view_, QEvent::WindowActivate);
  EXPECT_FALSE(binding->isFocusKnown()) << "the old view is no longer heard";
}

TEST_F(WindowBarBindingTest, AnAnswerAfterTheBarIsGoneIsDropped) {
  WindowChartStyleBar* bar = chartBarInView();
  runner_.calls.clear();
  click(bar->maximizeButton(), QPoint(6, 6));
  delete bar;
  ASSERT_TRUE(runner_.waitForCalls(2));
  EXPECT_EQ(runner_.methodsText(), "isWindowMaximizedByViewId,maximizeWindowByViewId");
}

struct TitleDragCase {
  const char* name;
  bool inView;
  QString expectedMethod;
};

void PrintTo(const TitleDragCase& c, std::ostream* os) { *os << c.name; }

class WindowTitleBarBindingTest : public WindowBarBindingTest, public ::testing::WithParamInterface<TitleDragCase> {};

TEST_P(WindowTitleBarBindingTest, DraggingTheTitleBarMovesItsWindow) {
  const TitleDragCase& c = GetParam();
  std::unique_ptr<EngineView> mainView(engine_.createView());
  std::unique_ptr<EngineView> view(engine_.createView());
  QWidget host;
  auto* bar = new WindowTitleBar({.closeAction = [] {}});
  WindowBarBinding::bind(*bar);
  if (c.inView) {
    view->setContent(bar);
    view->resize(400, WindowTitleBar::kHeight);
    view->show();
  } else {
    bar->setParent(&host);
    host.resize(400, WindowTitleBar::kHeight);
    host.show();
  }
  bar->resize(400, WindowTitleBar::kHeight);
  runner_.settle();
  runner_.calls.clear();

  dragOn(bar, QPoint(120, 17), QPoint(180, 26));
  ASSERT_TRUE(runner_.waitForCalls(1));
  ASSERT_EQ(runner_.methodsText(), c.expectedMethod.toStdString());  // once per drag
  const Value& args = runner_.calls[0].arguments;
  const QPointF global = bar->mapToGlobal(QPointF(120, 17));
  EXPECT_EQ(args.value("globalX").toDouble(), global.x());
  EXPECT_EQ(args.value("globalY").toDouble(), global.y());
  if (c.inView) {
    EXPECT_EQ(args.value("targetViewId").toInt(-1), view->viewId());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowTitleBarBindingTest,
                         ::testing::Values(TitleDragCase{"inAView", true, "startWindowDragByViewId"},
                                           TitleDragCase{"withoutAView", false, "startCurrentWindowDrag"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kw
