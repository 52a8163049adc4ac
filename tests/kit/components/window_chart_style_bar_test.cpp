#include "kit/components/window_chart_style_bar.h"

#include "foundation/scheduler.h"
#include "kit/widgets/kit_test_support.h"
#include "title_bar_test_support.h"

#include <QEnterEvent>
#include <QTest>

#include <memory>

namespace kw {
namespace {

constexpr QRgb kFocusedCentre = 0xFFE0E0E0;
constexpr QRgb kUnfocusedCentre = 0xFF707070;

class WindowChartStyleBarTest : public ::testing::Test {
 protected:
  // What the bar asked of its window, in order.
  QStringList asked;
  std::vector<QPointF> moves;
  std::vector<bool> builtWith;
  int closed = 0;

  WindowChartStyleBarOptions options() {
    return {.centerBuilder =
                [this](bool focused) {
                  builtWith.push_back(focused);
                  return testing::colourBox(QColor::fromRgba(focused ? kFocusedCentre : kUnfocusedCentre),
                                            QSize(60, 12));
                },
            .closeAction = [this] { ++closed; },
            .windowActions = {.startMove =
                                  [this](QPointF global) {
                                    asked << QStringLiteral("startMove");
                                    moves.push_back(global);
                                  },
                              .minimize = [this] { asked << QStringLiteral("minimize"); },
                              .toggleMaximize = [this] { asked << QStringLiteral("toggleMaximize"); }}};
  }

  WindowChartStyleBar* shownBar(int width = 340) {
    bar_ = std::make_unique<WindowChartStyleBar>(options());
    bar_->resize(width, WindowChartStyleBar::kHeight);
    bar_->show();
    settle();
    return bar_.get();
  }

  static void settle() {
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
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
  std::unique_ptr<WindowChartStyleBar> bar_;
};

TEST_F(WindowChartStyleBarTest, MatchesItsGoldenPicturesFocusedAndHoveredThenUnfocused) {
  WindowChartStyleBar* bar = shownBar();
  hover(bar->trafficLights(), true);
  EXPECT_TRUE(testing::matchesGolden(testing::renderWidget(*bar),
                                     QStringLiteral("window_chart_style_bar_focused_hovered")));

  hover(bar->trafficLights(), false);
  bar->setState({.focused = false});
  settle();
  EXPECT_TRUE(testing::matchesGolden(testing::renderWidget(*bar),
                                     QStringLiteral("window_chart_style_bar_unfocused")));
}

// The ground and its bottom line are palette roles: another palette repaints them.
TEST_F(WindowChartStyleBarTest, TheGroundAndBottomLineFollowThePalette) {
  WindowChartStyleBar* bar = shownBar(400);
  KitPalette other = kitPalette().current();
  other[WindowChartStyleBar::kBackground] = Qt::cyan;
  other[WindowChartStyleBar::kBottomBorder] = Qt::magenta;
  const KitPalette previous = kitPalette().current();
  kitPalette().set(other);
  const QImage picture = testing::renderWidget(*bar);
  kitPalette().set(previous);
  EXPECT_EQ(picture.pixelColor(300, 5), QColor(Qt::cyan));
  EXPECT_EQ(picture.pixelColor(300, WindowChartStyleBar::kHeight - 1), QColor(Qt::magenta));
}

// The lights are palette roles, their colours unchanged in the dark palette:
// another palette repaints them, focused or not.
TEST_F(WindowChartStyleBarTest, TheLightsFollowThePalette) {
  const KitPalette dark = KitPalette::dark();
  EXPECT_EQ(dark[WindowChartStyleBar::kCloseColor], QColor::fromRgba(0xFFFF5F57));
  EXPECT_EQ(dark[WindowChartStyleBar::kMinimizeColor], QColor::fromRgba(0xFFFEBC2E));
  EXPECT_EQ(dark[WindowChartStyleBar::kMaximizeColor], QColor::fromRgba(0xFF28C840));
  EXPECT_EQ(dark[WindowChartStyleBar::kInactiveColor], QColor::fromRgba(0xFF4B4C4E));
  WindowChartStyleBar* bar = shownBar(400);
  KitPalette other = kitPalette().current();
  other[WindowChartStyleBar::kCloseColor] = Qt::cyan;
  other[WindowChartStyleBar::kInactiveColor] = Qt::magenta;
  const testing::ScopedKitPalette shown(other);
  const QPoint close = bar->closeButton()->mapTo(bar, bar->closeButton()->rect().center());
  const QImage focused = testing::renderWidget(*bar);
  bar->setState({.focused = false});
  const QImage unfocused = testing::renderWidget(*bar);
  EXPECT_EQ(focused.pixelColor(close), QColor(Qt::cyan));
  EXPECT_EQ(unfocused.pixelColor(close), QColor(Qt::magenta));
}

TEST_F(WindowChartStyleBarTest, LaysOutTheLightsAndCentresTheContent) {
  WindowChartStyleBar* bar = shownBar(400);
  EXPECT_EQ(bar->height(), 34);
  EXPECT_EQ(bar->trafficLights()->x(), 15);
  EXPECT_EQ(bar->minimizeButton()->x() - bar->closeButton()->geometry().right() - 1, 8);
  EXPECT_EQ(bar->maximizeButton()->x() - bar->minimizeButton()->geometry().right() - 1, 8);
  EXPECT_EQ(bar->closeButton()->size(), QSize(12, 12));
  ASSERT_NE(bar->centerPart(), nullptr);
  EXPECT_EQ(bar->centerPart()->geometry().center().x(), 199);
}

TEST_F(WindowChartStyleBarTest, TheFocusColoursTheLightsAndRebuildsTheCentre) {
  WindowChartStyleBar* bar = shownBar();
  EXPECT_TRUE(bar->isFocused()) << "a new window counts as focused";
  EXPECT_EQ(bar->closeButton()->color(), KitColor(WindowChartStyleBar::kCloseColor).resolve());

  bar->setState({.focused = false});
  EXPECT_FALSE(bar->isFocused());
  for (auto* light : {bar->closeButton(), bar->minimizeButton(), bar->maximizeButton()}) {
    EXPECT_EQ(light->color(), KitColor(WindowChartStyleBar::kInactiveColor).resolve());
  }
  EXPECT_EQ(builtWith, (std::vector<bool>{true, false}));

  // An equal state, or one that differs only in being maximised, keeps the centre.
  bar->setState({.focused = false});
  bar->setState({.focused = false, .maximized = true});
  EXPECT_TRUE(bar->isMaximized());
  EXPECT_EQ(builtWith, (std::vector<bool>{true, false}));

  bar->setState({.focused = true, .maximized = true});
  EXPECT_EQ(bar->maximizeButton()->color(), KitColor(WindowChartStyleBar::kMaximizeColor).resolve());
  EXPECT_EQ(builtWith, (std::vector<bool>{true, false, true}));
  EXPECT_TRUE(asked.isEmpty()) << "showing a state asks nothing of the window";
}

TEST_F(WindowChartStyleBarTest, TheIconsShowOnlyWhileThePointerIsOverTheLights) {
  WindowChartStyleBar* bar = shownBar();
  EXPECT_FALSE(bar->closeButton()->showsIcon());
  hover(bar->trafficLights(), true);
  EXPECT_TRUE(bar->areTrafficLightsHovered());
  for (auto* light : {bar->closeButton(), bar->minimizeButton(), bar->maximizeButton()}) {
    EXPECT_TRUE(light->showsIcon());
  }
  hover(bar->trafficLights(), false);
  EXPECT_FALSE(bar->minimizeButton()->showsIcon());
}

TEST_F(WindowChartStyleBarTest, TheLightsCloseMinimiseAndToggleMaximise) {
  WindowChartStyleBar* bar = shownBar();
  click(bar->closeButton(), QPoint(6, 6));
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(asked.isEmpty()) << "closing is the page's own action";

  click(bar->minimizeButton(), QPoint(6, 6));
  time_->advance(1000);
  click(bar->maximizeButton(), QPoint(6, 6));
  EXPECT_EQ(asked, (QStringList{"minimize", "toggleMaximize"}));

  // Without window actions the lights do nothing but close.
  WindowChartStyleBar bare({.closeAction = [this] { ++closed; }});
  bare.resize(340, WindowChartStyleBar::kHeight);
  bare.show();
  click(bare.minimizeButton(), QPoint(6, 6));
  click(bare.maximizeButton(), QPoint(6, 6));
  click(bare.closeButton(), QPoint(6, 6));
  EXPECT_EQ(closed, 2);
  EXPECT_EQ(asked.size(), 2);
}

TEST_F(WindowChartStyleBarTest, ActionsHandedOverLaterAreTheOnesUsed) {
  WindowChartStyleBar* bar = shownBar();
  int minimized = 0;
  bar->setWindowActions({.minimize = [&] { ++minimized; }});
  click(bar->minimizeButton(), QPoint(6, 6));
  EXPECT_EQ(minimized, 1);
  EXPECT_TRUE(asked.isEmpty());
}

// Each row: where the two presses land, how far apart in time and space.
struct DoubleClickCase {
  const char* name;
  bool onLights;
  qint64 afterMs;
  int dx;
  bool withDoubleClickEvent;  // the second press also comes as a double click
  bool toggles;
  bool withPress = true;  // false: the double-click event alone, as X delivers it
};

void PrintTo(const DoubleClickCase& c, std::ostream* os) { *os << c.name; }

class WindowChartStyleBarDoubleClickTest : public WindowChartStyleBarTest,
                                           public ::testing::WithParamInterface<DoubleClickCase> {};

TEST_P(WindowChartStyleBarDoubleClickTest, TogglesMaximise) {
  const DoubleClickCase& c = GetParam();
  WindowChartStyleBar* bar = shownBar();
  // On the lights the presses land on the gap between two buttons, which the
  // buttons do not take; elsewhere on the bar itself.
  QWidget* target = c.onLights ? bar->trafficLights() : static_cast<QWidget*>(bar);
  const QPoint first = c.onLights ? QPoint(15, 6) : QPoint(250, 17);
  click(target, first);
  time_->advance(c.afterMs);
  const QPoint second = first + QPoint(c.dx, 0);
  if (c.withPress) QTest::mousePress(target, Qt::LeftButton, {}, second);
  if (c.withDoubleClickEvent) QTest::mouseDClick(target, Qt::LeftButton, {}, second);
  QTest::mouseRelease(target, Qt::LeftButton, {}, second);
  EXPECT_EQ(asked, c.toggles ? QStringList{"toggleMaximize"} : QStringList{}) << asked.join(u',').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowChartStyleBarDoubleClickTest,
    ::testing::Values(DoubleClickCase{"quick", false, 400, 5, false, true},
                      DoubleClickCase{"quickWithTheToolkitsDoubleClick", false, 200, 0, true, true},
                      DoubleClickCase{"theWindowSystemsDoubleClickAlone", false, 200, 0, true, true, false},
                      DoubleClickCase{"tooSlow", false, 450, 0, false, false},
                      DoubleClickCase{"tooFar", false, 100, 9, false, false},
                      DoubleClickCase{"onTheTrafficLights", true, 100, 0, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowChartStyleBarTest, DoubleClickingALightOnlyRunsItsAction) {
  WindowChartStyleBar* bar = shownBar();
  click(bar->minimizeButton(), QPoint(6, 6));
  time_->advance(100);
  click(bar->minimizeButton(), QPoint(6, 6));
  // A press on the bar right after still is a first click.
  time_->advance(100);
  click(bar, QPoint(250, 17));
  EXPECT_EQ(asked, (QStringList{"minimize", "minimize"}));
}

TEST_F(WindowChartStyleBarTest, DragsMoveTheWindowExceptFromTheLightsOrWithTheSecondaryButton) {
  WindowChartStyleBar* bar = shownBar();

  // From the gap between the lights (the press reaches the bar through them).
  QWidget* lights = bar->trafficLights();
  QTest::mousePress(lights, Qt::LeftButton, {}, QPoint(15, 6));
  QTest::mouseMove(lights, QPoint(60, 20));
  QTest::mouseRelease(lights, Qt::LeftButton, {}, QPoint(60, 20));
  // With the secondary button.
  QTest::mousePress(bar, Qt::RightButton, {}, QPoint(250, 17));
  QTest::mouseMove(bar, QPoint(290, 20));
  QTest::mouseRelease(bar, Qt::RightButton, {}, QPoint(290, 20));
  EXPECT_TRUE(asked.isEmpty()) << asked.join(u',').toStdString();

  QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(250, 17));
  QTest::mouseMove(bar, QPoint(251, 18));
  QTest::mouseMove(bar, QPoint(290, 20));
  QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(290, 20));
  ASSERT_EQ(asked, QStringList{"startMove"});
  EXPECT_EQ(moves[0], bar->mapToGlobal(QPointF(250, 17)));

  // The press that became a drag does not pair with the next click.
  asked.clear();
  click(bar, QPoint(290, 20));
  EXPECT_TRUE(asked.isEmpty());
}

}  // namespace
}  // namespace kw
