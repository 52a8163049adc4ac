#include "common/components/window_chart_style_bar.h"

#include "engine/ui_engine.h"
#include "foundation/scheduler.h"
#include "title_bar_test_support.h"

#include <QEnterEvent>
#include <QTest>

#include <memory>

namespace kw {
namespace {

using testing::WindowControlRecorder;

constexpr QRgb kFocusedCentre = 0xFFE0E0E0;
constexpr QRgb kUnfocusedCentre = 0xFF707070;

class WindowChartStyleBarTest : public ::testing::Test {
 protected:
  WindowChartStyleBarOptions options() {
    return {.centerBuilder =
                [this](bool focused) {
                  builtWith.push_back(focused);
                  return testing::colourBox(QColor::fromRgba(focused ? kFocusedCentre : kUnfocusedCentre),
                                            QSize(60, 12));
                },
            .closeAction = [this] { ++closed; }};
  }

  // The bar in a second engine view (ids 0 and 1 exist). A shown view is
  // activated by the platform; a hidden one hears focus only from the test.
  WindowChartStyleBar* barInView(int width = 340, bool shown = true) {
    mainView_.reset(engine_.createView());
    view_.reset(engine_.createView());
    auto* bar = new WindowChartStyleBar(options());
    view_->setContent(bar);
    view_->resize(width, WindowChartStyleBar::kHeight);
    if (shown) view_->show();
    runner_.settle();
    return bar;
  }

  void focusEvent(EngineView& view, QEvent::Type type) {
    QEvent event(type);
    QCoreApplication::sendEvent(&view, &event);
    runner_.settle();
  }

  static void hover(QWidget* lights, bool inside) {
    if (inside) {
      QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), lights->mapToGlobal(QPointF(1, 1)));
      QCoreApplication::sendEvent(lights, &enter);
    } else {
      QEvent leave(QEvent::Leave);
      QCoreApplication::sendEvent(lights, &leave);
    }
  }

  static void click(QWidget* target, QPoint at) {
    QTest::mousePress(target, Qt::LeftButton, {}, at);
    QTest::mouseRelease(target, Qt::LeftButton, {}, at);
  }

  ScopedManualTime time_;
  UiEngine engine_{QStringLiteral("test")};
  std::unique_ptr<EngineView> mainView_;
  std::unique_ptr<EngineView> view_;
  WindowControlRecorder runner_;
  std::vector<bool> builtWith;
  int closed = 0;
};

TEST_F(WindowChartStyleBarTest, MatchesItsGoldenPicturesFocusedAndHoveredThenUnfocused) {
  WindowChartStyleBar* bar = barInView();
  hover(bar->trafficLights(), true);
  EXPECT_TRUE(testing::matchesGolden(testing::renderWidget(*bar),
                                     QStringLiteral("window_chart_style_bar_focused_hovered")));

  hover(bar->trafficLights(), false);
  focusEvent(*view_, QEvent::WindowActivate);
  focusEvent(*view_, QEvent::WindowDeactivate);
  EXPECT_TRUE(testing::matchesGolden(testing::renderWidget(*bar),
                                     QStringLiteral("window_chart_style_bar_unfocused")));
}

TEST_F(WindowChartStyleBarTest, LaysOutTheLightsAndCentresTheContent) {
  WindowChartStyleBar* bar = barInView(400);
  EXPECT_EQ(bar->height(), 34);
  EXPECT_EQ(bar->trafficLights()->x(), 15);
  EXPECT_EQ(bar->minimizeButton()->x() - bar->closeButton()->geometry().right() - 1, 8);
  EXPECT_EQ(bar->maximizeButton()->x() - bar->minimizeButton()->geometry().right() - 1, 8);
  EXPECT_EQ(bar->closeButton()->size(), QSize(12, 12));
  ASSERT_NE(bar->centerPart(), nullptr);
  EXPECT_EQ(bar->centerPart()->geometry().center().x(), 199);
}

TEST_F(WindowChartStyleBarTest, AnEarlyLossOfFocusKeepsTheLightsColoured) {
  WindowChartStyleBar* bar = barInView(340, false);
  EXPECT_EQ(bar->viewId(), view_->viewId());
  EXPECT_TRUE(bar->isFocused());
  EXPECT_FALSE(bar->isFocusKnown());

  focusEvent(*view_, QEvent::WindowDeactivate);
  EXPECT_TRUE(bar->isFocused());
  EXPECT_EQ(bar->closeButton()->color(), QColor::fromRgba(WindowChartStyleBar::kCloseColor));

  // Another window's focus is not ours.
  focusEvent(*mainView_, QEvent::WindowActivate);
  EXPECT_FALSE(bar->isFocusKnown());

  focusEvent(*view_, QEvent::WindowActivate);
  EXPECT_TRUE(bar->isFocusKnown());
  focusEvent(*view_, QEvent::WindowDeactivate);
  EXPECT_FALSE(bar->isFocused());
  for (auto* light : {bar->closeButton(), bar->minimizeButton(), bar->maximizeButton()}) {
    EXPECT_EQ(light->color(), QColor::fromRgba(WindowChartStyleBar::kInactiveColor));
  }
  EXPECT_EQ(builtWith, (std::vector<bool>{true, false}));

  focusEvent(*view_, QEvent::WindowActivate);
  EXPECT_EQ(bar->maximizeButton()->color(), QColor::fromRgba(WindowChartStyleBar::kMaximizeColor));
  EXPECT_EQ(builtWith, (std::vector<bool>{true, false, true}));
}

TEST_F(WindowChartStyleBarTest, FocusReportsAndEnteringAViewRefreshTheMaximisedState) {
  runner_.maximized = true;
  WindowChartStyleBar* bar = barInView(340, false);
  EXPECT_EQ(runner_.methodsText(), "isWindowMaximizedByViewId");
  EXPECT_EQ(runner_.calls[0].arguments, Value::object({{"targetViewId", view_->viewId()}}));
  EXPECT_TRUE(bar->isMaximized());

  runner_.maximized = false;
  focusEvent(*view_, QEvent::WindowActivate);
  EXPECT_EQ(runner_.methodsText(), "isWindowMaximizedByViewId,isWindowMaximizedByViewId");
  EXPECT_FALSE(bar->isMaximized());
}

TEST_F(WindowChartStyleBarTest, TheIconsShowOnlyWhileThePointerIsOverTheLights) {
  WindowChartStyleBar* bar = barInView();
  EXPECT_FALSE(bar->closeButton()->showsIcon());
  hover(bar->trafficLights(), true);
  EXPECT_TRUE(bar->areTrafficLightsHovered());
  for (auto* light : {bar->closeButton(), bar->minimizeButton(), bar->maximizeButton()}) {
    EXPECT_TRUE(light->showsIcon());
  }
  hover(bar->trafficLights(), false);
  EXPECT_FALSE(bar->minimizeButton()->showsIcon());
}

TEST_F(WindowChartStyleBarTest, TheLightsCloseMinimiseAndToggleMaximiseTheirOwnWindow) {
  WindowChartStyleBar* bar = barInView();
  runner_.calls.clear();
  const Value target = Value::object({{"targetViewId", view_->viewId()}});

  click(bar->closeButton(), QPoint(6, 6));
  EXPECT_EQ(closed, 1);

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
}

TEST_F(WindowChartStyleBarTest, WithoutAViewTheButtonsAndDragsAddressTheMainWindow) {
  WindowChartStyleBar bar(options());
  bar.resize(340, WindowChartStyleBar::kHeight);
  bar.show();
  runner_.settle();
  EXPECT_TRUE(runner_.calls.empty());  // nothing to refresh without a view

  click(bar.minimizeButton(), QPoint(6, 6));
  click(bar.maximizeButton(), QPoint(6, 6));
  QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(200, 17));
  QTest::mouseMove(&bar, QPoint(240, 20));
  QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(240, 20));
  ASSERT_TRUE(runner_.waitForCalls(4));
  QStringList methods = runner_.methods();
  std::sort(methods.begin(), methods.end());
  EXPECT_EQ(methods, (QStringList{"isCurrentWindowMaximized", "maximizeCurrentWindow", "minimizeCurrentWindow",
                                  "startCurrentWindowDrag"}));
}

// Each row: where the two presses land, how far apart in time and space.
struct DoubleClickCase {
  const char* name;
  bool onLights;
  qint64 afterMs;
  int dx;
  bool withDoubleClickEvent;  // the second press also comes as a double click
  bool toggles;
};

void PrintTo(const DoubleClickCase& c, std::ostream* os) { *os << c.name; }

class WindowChartStyleBarDoubleClickTest : public WindowChartStyleBarTest,
                                           public ::testing::WithParamInterface<DoubleClickCase> {};

TEST_P(WindowChartStyleBarDoubleClickTest, TogglesMaximise) {
  const DoubleClickCase& c = GetParam();
  WindowChartStyleBar* bar = barInView();
  runner_.calls.clear();
  // On the lights the presses land on the gap between two buttons, which the
  // buttons do not take; elsewhere on the bar itself.
  QWidget* target = c.onLights ? bar->trafficLights() : static_cast<QWidget*>(bar);
  const QPoint first = c.onLights ? QPoint(15, 6) : QPoint(250, 17);
  click(target, first);
  time_->advance(c.afterMs);
  const QPoint second = first + QPoint(c.dx, 0);
  QTest::mousePress(target, Qt::LeftButton, {}, second);
  if (c.withDoubleClickEvent) QTest::mouseDClick(target, Qt::LeftButton, {}, second);
  QTest::mouseRelease(target, Qt::LeftButton, {}, second);

  if (!c.toggles) {
    runner_.settle();
    EXPECT_TRUE(runner_.calls.empty()) << runner_.methodsText();
    return;
  }
  ASSERT_TRUE(runner_.waitForCalls(2));
  EXPECT_EQ(runner_.methodsText(), "isWindowMaximizedByViewId,maximizeWindowByViewId");
  EXPECT_TRUE(bar->isMaximized());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowChartStyleBarDoubleClickTest,
    ::testing::Values(DoubleClickCase{"quick", false, 400, 5, false, true},
                      DoubleClickCase{"quickWithTheToolkitsDoubleClick", false, 200, 0, true, true},
                      DoubleClickCase{"tooSlow", false, 450, 0, false, false},
                      DoubleClickCase{"tooFar", false, 100, 9, false, false},
                      DoubleClickCase{"onTheTrafficLights", true, 100, 0, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowChartStyleBarTest, DoubleClickingALightOnlyRunsItsAction) {
  WindowChartStyleBar* bar = barInView();
  runner_.calls.clear();
  click(bar->minimizeButton(), QPoint(6, 6));
  time_->advance(100);
  click(bar->minimizeButton(), QPoint(6, 6));
  // A press on the bar right after still is a first click.
  time_->advance(100);
  click(bar, QPoint(250, 17));
  ASSERT_TRUE(runner_.waitForCalls(2));
  EXPECT_EQ(runner_.methodsText(), "minimizeWindowByViewId,minimizeWindowByViewId");
}

TEST_F(WindowChartStyleBarTest, DragsMoveTheWindowExceptFromTheLightsOrWithTheSecondaryButton) {
  WindowChartStyleBar* bar = barInView();
  runner_.calls.clear();

  // From the gap between the lights (the press reaches the bar through them).
  QWidget* lights = bar->trafficLights();
  QTest::mousePress(lights, Qt::LeftButton, {}, QPoint(15, 6));
  QTest::mouseMove(lights, QPoint(60, 20));
  QTest::mouseRelease(lights, Qt::LeftButton, {}, QPoint(60, 20));
  // With the secondary button.
  QTest::mousePress(bar, Qt::RightButton, {}, QPoint(250, 17));
  QTest::mouseMove(bar, QPoint(290, 20));
  QTest::mouseRelease(bar, Qt::RightButton, {}, QPoint(290, 20));
  runner_.settle();
  EXPECT_TRUE(runner_.calls.empty()) << runner_.methodsText();

  QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(250, 17));
  QTest::mouseMove(bar, QPoint(251, 18));
  QTest::mouseMove(bar, QPoint(290, 20));
  QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(290, 20));
  ASSERT_TRUE(runner_.waitForCalls(1));
  ASSERT_EQ(runner_.methodsText(), "startWindowDragByViewId");
  const QPointF global = bar->mapToGlobal(QPointF(250, 17));
  EXPECT_EQ(runner_.calls[0].arguments, Value::object({{"targetViewId", view_->viewId()},
                                                       {"globalX", global.x()},
                                                       {"globalY", global.y()}}));

  // The press that became a drag does not pair with the next click.
  runner_.calls.clear();
  click(bar, QPoint(290, 20));
  runner_.settle();
  EXPECT_TRUE(runner_.calls.empty());
}

TEST_F(WindowChartStyleBarTest, AnAnswerAfterTheBarIsGoneIsDropped) {
  WindowChartStyleBar* bar = barInView();
  runner_.calls.clear();
  click(bar->maximizeButton(), QPoint(6, 6));
  delete bar;
  ASSERT_TRUE(runner_.waitForCalls(2));
  EXPECT_EQ(runner_.methodsText(), "isWindowMaximizedByViewId,maximizeWindowByViewId");
}

}  // namespace
}  // namespace kw
