#include "pages/main/app_bar/app_bar_widgets.h"

#include "kit/components/window_chart_style_bar.h"
#include "kit/widgets/buttons/app_switch.h"
#include "kit/widgets/buttons/button_widget.h"
#include "main_page_test_support.h"
#include "pages/main/app_bar/app_bar_navigation.h"
#include "pages/main/controllers/main_controller.h"
#include "services/settings/config_service.h"

#include <QEnterEvent>

#include <functional>

namespace kw {
namespace {

using testing::MainPageTest;

class AppBarTest : public MainPageTest {
 public:
  AppBarWidgets& bar() {
    if (!page_) showPage();
    return *page_->appBar();
  }
  // Points of the bar, in its coordinates.
  QPoint afterLights() { return QPoint(bar().trafficLights()->geometry().right() + 50, 24); }
  QPoint betweenLights() {
    const QRect lights = bar().trafficLights()->geometry();
    return QPoint(lights.left() + detail::WindowTrafficLightButton::kSize + 4, lights.center().y());
  }
  QPoint onNavItem(int index) {
    QWidget* item = bar().navigation()->item(index);
    return item->mapTo(&bar(), item->rect().center());
  }
  QPoint afterNavItems() {
    AppBarNavigation* nav = bar().navigation();
    return nav->mapTo(&bar(), QPoint(nav->itemsRect().right() + 20, 24));
  }
  QPoint onMarketSwitch() {
    QWidget* sw = bar().marketSwitch();
    return sw->mapTo(&bar(), sw->rect().center());
  }
};

TEST_F(AppBarTest, HitAreasDecideBetweenDragMaximiseRestoreAndNothing) {
  enum class Gesture { doubleClick, drag };
  struct Case {
    const char* name;
    std::function<QPoint(AppBarTest&)> at;
    Gesture gesture;
    Qt::MouseButton button;
    bool maximized;
    bool fullScreen;
    QStringList commands;
  };
  const QStringList none;
  const Case cases[] = {
      {"double click after the lights", &AppBarTest::afterLights, Gesture::doubleClick, Qt::LeftButton, false, false,
       {"maximizeCurrentWindow"}},
      {"double click after the last item", &AppBarTest::afterNavItems, Gesture::doubleClick, Qt::LeftButton, false,
       false, {"maximizeCurrentWindow"}},
      {"double click restores a maximised window", &AppBarTest::afterLights, Gesture::doubleClick, Qt::LeftButton,
       true, false, {"unmaximizeCurrentWindow", "centerWindowOnCurrentScreen"}},
      {"double click on a full-screen window", &AppBarTest::afterLights, Gesture::doubleClick, Qt::LeftButton, false,
       true, none},
      {"secondary double click", &AppBarTest::afterLights, Gesture::doubleClick, Qt::RightButton, false, false, none},
      {"double click between the lights", &AppBarTest::betweenLights, Gesture::doubleClick, Qt::LeftButton, false,
       false, none},
      {"double click on a navigation item", [](AppBarTest& t) { return t.onNavItem(1); }, Gesture::doubleClick,
       Qt::LeftButton, false, false, none},
      {"double click on the market switch", &AppBarTest::onMarketSwitch, Gesture::doubleClick, Qt::LeftButton, false,
       false, none},
      {"drag from the empty bar", &AppBarTest::afterNavItems, Gesture::drag, Qt::LeftButton, false, false,
       {"startCurrentWindowDrag"}},
      {"drag from a navigation item", [](AppBarTest& t) { return t.onNavItem(2); }, Gesture::drag, Qt::LeftButton,
       false, false, none},
      {"drag from between the lights", &AppBarTest::betweenLights, Gesture::drag, Qt::LeftButton, false, false, none},
  };
  for (const Case& c : cases) {
    const QPoint at = c.at(*this);
    windowControl_.calls.clear();
    windowControl_.answers = {{"isCurrentWindowMaximized", c.maximized}, {"isCurrentWindowFullscreen", c.fullScreen}};
    if (c.gesture == Gesture::doubleClick) {
      doubleClick(&bar(), at, c.button);
    } else {
      dragFrom(&bar(), at);
    }
    time_->advance(AppBarWidgets::kCenterDelayMs);
    testing::FakeWindowControl::settle();
    EXPECT_EQ(windowControl_.commands().join(u','), c.commands.join(u',')) << c.name;
    // Between cases: far apart in time, so no press pairs with the last one.
    time_->advance(1000);
  }
}

// X sends the second press of a double click as the double click alone;
// other systems send the press and then the double click.
TEST_F(AppBarTest, ADoubleClickEventCountsAsItsPressOnce) {
  struct Step {
    QEvent::Type type;
    quint64 timestamp;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    QStringList commands;
  };
  const Case cases[] = {
      {"press, double click", {{QEvent::MouseButtonPress, 1000}, {QEvent::MouseButtonDblClick, 1100}},
       {"maximizeCurrentWindow"}},
      {"press, press, double click",
       {{QEvent::MouseButtonPress, 5000}, {QEvent::MouseButtonPress, 5100}, {QEvent::MouseButtonDblClick, 5100}},
       {"maximizeCurrentWindow"}},
  };
  const QPoint at = afterLights();
  for (const Case& c : cases) {
    windowControl_.calls.clear();
    for (const Step& step : c.steps) {
      QMouseEvent event(step.type, QPointF(at), QPointF(at), bar().mapToGlobal(QPointF(at)), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
      event.setTimestamp(step.timestamp);
      QCoreApplication::sendEvent(&bar(), &event);
      time_->advance(100);
    }
    testing::FakeWindowControl::settle();
    EXPECT_EQ(windowControl_.commands().join(u','), c.commands.join(u',')) << c.name;
    time_->advance(1000);
  }
}

TEST_F(AppBarTest, EveryPressIsRecordedAndADragStartsAtItsPress) {
  AppBarWidgets& b = bar();
  click(&b, onNavItem(3), Qt::RightButton);
  EXPECT_EQ(b.lastPressButtons(), Qt::RightButton);
  EXPECT_EQ(b.lastPressGlobalPosition(), QPointF(b.mapToGlobal(onNavItem(3))));

  const QPoint start = afterLights();
  dragFrom(&b, start);
  ASSERT_EQ(windowControl_.commands(), QStringList{"startCurrentWindowDrag"});
  const Value& args = windowControl_.arguments.back();
  EXPECT_EQ(args.value("globalX").toDouble(), b.mapToGlobal(QPointF(start)).x());
  EXPECT_EQ(args.value("globalY").toDouble(), b.mapToGlobal(QPointF(start)).y());

  // Within 2 pixels a press stays a press.
  windowControl_.calls.clear();
  sendMouse(&b, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
  sendMouse(&b, QEvent::MouseMove, start + QPoint(2, 0), Qt::NoButton, Qt::LeftButton);
  sendMouse(&b, QEvent::MouseButtonRelease, start + QPoint(2, 0), Qt::LeftButton, Qt::NoButton);
  testing::FakeWindowControl::settle();
  EXPECT_TRUE(windowControl_.commands().isEmpty());
}

TEST_F(AppBarTest, NavigationSelectsTabsAndFollowsTheController) {
  AppBarWidgets& b = bar();
  MainController& controller = find<MainController>();
  AppBarNavigation* nav = b.navigation();
  ASSERT_EQ(nav->itemCount(), 4);
  EXPECT_EQ(nav->activeIndex(), 0);

  click(&b, onNavItem(2));
  EXPECT_EQ(controller.activeIndex(), 2);
  EXPECT_EQ(nav->activeIndex(), 2);
  EXPECT_EQ(page_->shownTabIndex(), 2);
  // The underline glides to the new item over 150 ms.
  const QRect item = nav->item(2)->geometry();
  EXPECT_LT(nav->underlineRect().left(), item.left() + AppBarNavigation::kItemPadding);
  time_->advance(AppBarNavigation::kUnderlineMs + KitAnimation::kFrameMs);
  EXPECT_DOUBLE_EQ(nav->underlineRect().left(), item.left() + AppBarNavigation::kItemPadding);

  // The analysis tab has no item: nothing is underlined.
  controller.setActiveNavIndex(4);
  time_->advance(AppBarNavigation::kUnderlineMs + KitAnimation::kFrameMs);
  EXPECT_TRUE(nav->underlineRect().isEmpty());
  EXPECT_EQ(page_->shownTabIndex(), 4);
}

TEST_F(AppBarTest, ANarrowRowScrollsInsteadOfOverflowing) {
  showPage(QSize(800, 600));
  AppBarNavigation* nav = bar().navigation();
  nav->resize(nav->contentWidth() - 60, nav->height());
  QWheelEvent wheel(QPointF(10, 10), nav->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -2400), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(nav, &wheel);
  EXPECT_EQ(nav->scrollOffset(), 60);  // no overscroll
  EXPECT_EQ(nav->item(0)->x(), -60);
}

// The gap after the lights gives way before the labels are cut, and the row
// never reaches under the bell.
TEST_F(AppBarTest, TheNavigationKeepsItsLabelsWholeAndClearOfTheBell) {
  struct Case {
    int width;
    const char* language;
    int gap;  // -1: narrowed, but not below the least gap
  };
  // 800 is the narrowest the main window takes.
  const Case cases[] = {{1330, "en", AppBarWidgets::kNavigationGap},
                        {800, "en", -1},
                        {800, "zh", AppBarWidgets::kNavigationGap}};
  for (const Case& c : cases) {
    Translations::instance().setLocale(QString::fromLatin1(c.language) == "en" ? kLocaleEnUs : kLocaleZhCn);
    AppBarWidgets& b = bar();
    view_->resize(c.width, 600);
    testing::FakeWindowControl::settle();
    ASSERT_EQ(b.width(), c.width);
    const std::string name = std::to_string(c.width) + " " + c.language;
    AppBarNavigation* nav = b.navigation();
    const int gap = nav->x() - (b.trafficLights()->geometry().right() + 1);
    if (c.gap >= 0) {
      EXPECT_EQ(gap, c.gap) << name;
    } else {
      EXPECT_LT(gap, AppBarWidgets::kNavigationGap) << name;
      EXPECT_GE(gap, AppBarWidgets::kNarrowNavigationGap) << name;
    }
    const QRect bell = b.bellButton()->geometry().translated(b.rightActions()->pos());
    EXPECT_LE(nav->geometry().right(), bell.left()) << name;
    const QWidget* last = nav->item(nav->itemCount() - 1);
    EXPECT_LE(last->geometry().right(), nav->width()) << name << ": the last label is whole";
  }
}

TEST_F(AppBarTest, OnlyTheMainWindowsFocusGreysTheLights) {
  AppBarWidgets& b = bar();
  ASSERT_EQ(b.viewId(), view_->viewId());
  ASSERT_NE(view_->viewId(), otherView_->viewId());
  focusView(*otherView_, false);
  EXPECT_TRUE(b.isWindowFocused());
  EXPECT_EQ(b.closeButton()->color(), KitColor(WindowChartStyleBar::kCloseColor).resolve());

  focusView(*view_, false);
  EXPECT_FALSE(b.isWindowFocused());
  for (auto* light : {b.closeButton(), b.minimizeButton(), b.fullScreenButton()}) {
    EXPECT_EQ(light->color(), KitColor(WindowChartStyleBar::kInactiveColor).resolve());
  }
  focusView(*otherView_, true);
  EXPECT_FALSE(b.isWindowFocused());
  focusView(*view_, true);
  EXPECT_EQ(b.fullScreenButton()->color(), KitColor(WindowChartStyleBar::kMaximizeColor).resolve());
}

TEST_F(AppBarTest, LightsShowTheirSymbolsWhileHovered) {
  AppBarWidgets& b = bar();
  EXPECT_FALSE(b.closeButton()->showsIcon());
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QCoreApplication::sendEvent(b.trafficLights(), &enter);
  for (auto* light : {b.closeButton(), b.minimizeButton(), b.fullScreenButton()}) EXPECT_TRUE(light->showsIcon());
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(b.trafficLights(), &leave);
  EXPECT_FALSE(b.minimizeButton()->showsIcon());
}

TEST_F(AppBarTest, LightsMinimiseToggleFullScreenAndClose) {
  AppBarWidgets& b = bar();
  struct Case {
    const char* name;
    detail::WindowTrafficLightButton* light;
    bool fullScreen;
    QStringList commands;
  };
  const Case cases[] = {
      {"minimise", b.minimizeButton(), false, {"minimizeCurrentWindow"}},
      {"enter full screen", b.fullScreenButton(), false, {"setCurrentWindowFullscreen"}},
      {"leave full screen, then restore", b.fullScreenButton(), true,
       {"setCurrentWindowFullscreen", "unmaximizeCurrentWindow"}},
      {"close without a window manager service", b.closeButton(), false, {"closeCurrentWindow"}},
  };
  for (const Case& c : cases) {
    windowControl_.calls.clear();
    windowControl_.arguments.clear();
    windowControl_.answers = {{"isCurrentWindowFullscreen", c.fullScreen}};
    click(c.light, c.light->rect().center());
    EXPECT_EQ(windowControl_.commands().join(u','), c.commands.join(u',')) << c.name;
    if (c.commands.first() == "setCurrentWindowFullscreen") {
      const Value& first = windowControl_.arguments.at(windowControl_.calls.indexOf(c.commands.first()));
      EXPECT_EQ(first.value("fullscreen").toBool(), !c.fullScreen) << c.name;
    }
  }
}

TEST_F(AppBarTest, RightHandButtonsActOnThePressThroughTheirHooks) {
  AppBarWidgets& b = bar();
  QStringList opened;
  b.setHooks({.openMessageCentre = [&] { opened << "messages"; },
              .openLoginWindow = [&] { opened << "login"; },
              .toggleUserPanel = [&] { opened << "user"; },
              .openSettingsWindow = [&] { opened << "settings"; }});
  for (ButtonWidget* button : {b.bellButton(), b.userButton(), b.settingsButton()}) {
    EXPECT_EQ(button->size(), QSize(AppBarWidgets::kActionButtonSize, AppBarWidgets::kActionButtonSize));
    sendMouse(button, QEvent::MouseButtonPress, button->rect().center(), Qt::LeftButton, Qt::LeftButton);
  }
  EXPECT_EQ(opened, (QStringList{"messages", "login", "settings"}));
  EXPECT_TRUE(windowControl_.commands().isEmpty());
}

TEST_F(AppBarTest, TheMarketSwitchShowsTheSettingsMode) {
  ConfigService& config = ServiceRegistry::instance().put(std::make_unique<ConfigService>());
  AppBarWidgets& b = bar();
  EXPECT_FALSE(b.marketSwitch()->options().value);  // "Futures" at first
  config.marketMode().set(QStringLiteral("Spot"));
  EXPECT_TRUE(b.marketSwitch()->options().value);
  EXPECT_EQ(b.marketSwitch()->options().leftLabel, "spot_label");
  EXPECT_EQ(b.marketSwitch()->options().rightLabel, "futures_label");
  EXPECT_EQ(b.marketSwitch()->innerArea().width(), AppBarWidgets::kSwitchWidth);
}

// The lights focused, greyed while another window has the focus, and hovered.
TEST_F(AppBarTest, GoldenTrafficLights) {
  AppBarWidgets& b = bar();
  const QRect area(0, 0, 90, AppBarWidgets::kBarHeight);
  auto shot = [&] {
    QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1);
    image.fill(KitColor(KitColorRole::pageBackground).resolve());
    b.render(&image, QPoint(), QRegion(area), QWidget::DrawChildren);
    return image.convertToFormat(QImage::Format_ARGB32);
  };
  const QString folder = QStringLiteral("pages/main/golden");
  EXPECT_TRUE(testing::matchesGoldenIn(shot(), folder, QStringLiteral("traffic_lights_focused")));
  focusView(*view_, false);
  EXPECT_TRUE(testing::matchesGoldenIn(shot(), folder, QStringLiteral("traffic_lights_unfocused")));
  focusView(*view_, true);
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QCoreApplication::sendEvent(b.trafficLights(), &enter);
  EXPECT_TRUE(testing::matchesGoldenIn(shot(), folder, QStringLiteral("traffic_lights_hovered")));
}

}  // namespace
}  // namespace kw
