#include "pages/window/chart/chart_window_title_bar.h"

#include "common/i18n/translation.h"
#include "engine/ui_engine.h"
#include "foundation/scheduler.h"
#include "kit/components/title_bar_test_support.h"
#include "kit/components/window_chart_style_bar.h"
#include "kit/style/kit_palette.h"
#include "kit/widgets/text_widget.h"

#include <QTest>

#include <functional>
#include <memory>
#include <ostream>

namespace kw {
namespace {

using testing::WindowControlRecorder;

const ChartWindowCustomBarInfo kSpot{.title = QStringLiteral("BTCUSDT"),
                                     .symbol = QStringLiteral("BTCUSDT"),
                                     .prefix = QStringLiteral("BTC"),
                                     .suffix = QStringLiteral("USDT"),
                                     .type = QStringLiteral("Spot"),
                                     .interval = QStringLiteral("15m")};

class ChartWindowCustomBarTest : public ::testing::Test {
 public:
  void SetUp() override { Translation::ensureRegistered(); }

  // A bar in its own engine view (ids 0 and 1 exist, so views differ).
  ChartWindowCustomBar* barInView() {
    other_.reset(engine_.createView());
    view_.reset(engine_.createView());
    auto* bar = new ChartWindowCustomBar(kSpot, [this] { ++closes; });
    view_->setContent(bar);
    view_->resize(640, ChartWindowCustomBar::kHeight);
    view_->show();
    runner_.settle();
    runner_.calls.clear();
    return bar;
  }
  Value target() const { return Value::object({{"targetViewId", view_->viewId()}}); }

  void focusEvent(EngineView& view, QEvent::Type type) {
    QEvent event(type);
    QCoreApplication::sendEvent(&view, &event);
    runner_.settle();
  }
  static void click(QWidget* target, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mousePress(target, button, {}, at);
    QTest::mouseRelease(target, button, {}, at);
  }
  void doubleClick(QWidget* target, QPoint at) {
    time_->advance(1000);
    click(target, at);
    time_->advance(100);
    // As X delivers it: the second press comes as the double-click event alone.
    QTest::mouseDClick(target, Qt::LeftButton, {}, at);
    QTest::mouseRelease(target, Qt::LeftButton, {}, at);
  }
  // A point of the bar between the close and minimise lights: inside the
  // lights' group, outside any button.
  static QPoint betweenLights(ChartWindowCustomBar& bar) {
    return bar.trafficLights()->geometry().topLeft() + QPoint(16, 6);
  }

  ScopedManualTime time_;
  UiEngine engine_{QStringLiteral("test")};
  std::unique_ptr<EngineView> other_;
  std::unique_ptr<EngineView> view_;
  WindowControlRecorder runner_;
  int closes = 0;
};

struct GestureRow {
  const char* name;
  std::function<void(ChartWindowCustomBarTest&, ChartWindowCustomBar&)> gesture;
  bool maximized;
  QStringList methods;
};

void PrintTo(const GestureRow& row, std::ostream* out) { *out << row.name; }

class ChartWindowBarGestureTest : public ChartWindowCustomBarTest, public ::testing::WithParamInterface<GestureRow> {
 public:
  static void dragFrom(ChartWindowCustomBar& bar, QPoint from, Qt::MouseButton button = Qt::LeftButton) {
    testing::drag(&bar, from, from + QPoint(40, 3), button);
  }
};

TEST_P(ChartWindowBarGestureTest, ReachesTheWindowControlOfItsView) {
  ChartWindowCustomBar* bar = barInView();
  runner_.maximized = GetParam().maximized;
  GetParam().gesture(*this, *bar);
  runner_.waitForCalls(size_t(GetParam().methods.size()));
  EXPECT_EQ(runner_.methods(), GetParam().methods) << runner_.methodsText();
  for (const WindowControlRecorder::Call& call : runner_.calls) {
    EXPECT_EQ(call.arguments[QStringLiteral("targetViewId")], Value(view_->viewId())) << call.method.toStdString();
  }
  EXPECT_EQ(closes, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Gestures, ChartWindowBarGestureTest,
    ::testing::Values(
        GestureRow{"DragOnTheBar", [](auto&, ChartWindowCustomBar& b) { ChartWindowBarGestureTest::dragFrom(b, {300, 17}); },
                   false, {"startWindowDragByViewId"}},
        GestureRow{"DragFromInsideTheLights",
                   [](auto&, ChartWindowCustomBar& b) {
                     ChartWindowBarGestureTest::dragFrom(b, ChartWindowCustomBarTest::betweenLights(b));
                   },
                   false, {}},
        GestureRow{"DragWithTheSecondaryButton",
                   [](auto&, ChartWindowCustomBar& b) {
                     ChartWindowBarGestureTest::dragFrom(b, {300, 17}, Qt::RightButton);
                   },
                   false, {}},
        GestureRow{"DoubleClickMaximises", [](auto& t, ChartWindowCustomBar& b) { t.doubleClick(&b, {300, 17}); },
                   false, {"isWindowMaximizedByViewId", "maximizeWindowByViewId"}},
        GestureRow{"DoubleClickRestores", [](auto& t, ChartWindowCustomBar& b) { t.doubleClick(&b, {300, 17}); },
                   true, {"isWindowMaximizedByViewId", "unmaximizeWindowByViewId"}},
        GestureRow{"DoubleClickInsideTheLights",
                   [](auto& t, ChartWindowCustomBar& b) { t.doubleClick(&b, ChartWindowCustomBarTest::betweenLights(b)); },
                   false, {}},
        GestureRow{"TwoSlowClicks",
                   [](auto& t, ChartWindowCustomBar& b) {
                     ChartWindowCustomBarTest::click(&b, {300, 17});
                     t.time_->advance(2000);
                     ChartWindowCustomBarTest::click(&b, {300, 17});
                   },
                   false, {}},
        GestureRow{"MinimiseLight", [](auto&, ChartWindowCustomBar& b) { ChartWindowCustomBarTest::click(b.minimizeButton(), {6, 6}); }, false,
                   {"minimizeWindowByViewId"}},
        GestureRow{"FullScreenLightEnters", [](auto&, ChartWindowCustomBar& b) { ChartWindowCustomBarTest::click(b.fullScreenButton(), {6, 6}); },
                   false, {"isWindowFullscreenByViewId", "setWindowFullscreenByViewId"}},
        GestureRow{"FullScreenLightLeavesAndRestores",
                   [](auto&, ChartWindowCustomBar& b) { ChartWindowCustomBarTest::click(b.fullScreenButton(), {6, 6}); }, true,
                   {"isWindowFullscreenByViewId", "setWindowFullscreenByViewId", "unmaximizeWindowByViewId"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChartWindowCustomBarTest, TheDragStartsWhereThePressWas) {
  ChartWindowCustomBar* bar = barInView();
  testing::drag(bar, QPoint(300, 17), QPoint(360, 20));
  ASSERT_TRUE(runner_.waitForCalls(1));
  const QPointF global = bar->mapToGlobal(QPointF(300, 17));
  EXPECT_EQ(runner_.calls[0].arguments, Value::object({{"targetViewId", view_->viewId()},
                                                       {"globalX", global.x()},
                                                       {"globalY", global.y()}}));
}

TEST_F(ChartWindowCustomBarTest, TheFullScreenLightSaysWhichWay) {
  ChartWindowCustomBar* bar = barInView();
  runner_.maximized = true;  // the recorder's answer to every query
  click(bar->fullScreenButton(), {6, 6});
  ASSERT_TRUE(runner_.waitForCalls(3));
  EXPECT_EQ(runner_.calls[1].arguments[QStringLiteral("fullscreen")], Value(false));
  runner_.calls.clear();
  runner_.maximized = false;
  click(bar->fullScreenButton(), {6, 6});
  ASSERT_TRUE(runner_.waitForCalls(2));
  EXPECT_EQ(runner_.calls[1].arguments[QStringLiteral("fullscreen")], Value(true));
}

TEST_F(ChartWindowCustomBarTest, TheCloseLightClosesThroughThePage) {
  ChartWindowCustomBar* bar = barInView();
  click(bar->closeButton(), {6, 6});
  EXPECT_EQ(closes, 1);
  click(bar->closeButton(), {6, 6}, Qt::RightButton);
  EXPECT_EQ(closes, 1);
  runner_.settle();
  EXPECT_TRUE(runner_.calls.empty()) << runner_.methodsText();
}

TEST_F(ChartWindowCustomBarTest, WithoutAViewTheBarAddressesTheCurrentWindow) {
  ChartWindowCustomBar bar(kSpot, {});
  bar.resize(640, ChartWindowCustomBar::kHeight);
  bar.show();
  runner_.settle();
  EXPECT_EQ(bar.viewId(), std::nullopt);
  click(bar.minimizeButton(), {6, 6});
  testing::drag(&bar, QPoint(300, 17), QPoint(360, 20));
  doubleClick(&bar, QPoint(300, 17));
  click(bar.fullScreenButton(), {6, 6});
  ASSERT_TRUE(runner_.waitForCalls(6));
  QStringList methods = runner_.methods();
  std::sort(methods.begin(), methods.end());
  EXPECT_EQ(methods, (QStringList{"isCurrentWindowFullscreen", "isCurrentWindowMaximized", "maximizeCurrentWindow",
                                  "minimizeCurrentWindow", "setCurrentWindowFullscreen", "startCurrentWindowDrag"}));
}

TEST_F(ChartWindowCustomBarTest, LosingTheFocusGreysTheLightsAndTheTexts) {
  ChartWindowCustomBar* bar = barInView();
  const KitPalette& palette = kitPalette().current();
  const auto lightColours = [bar] {
    return std::vector<QColor>{bar->closeButton()->color(), bar->minimizeButton()->color(),
                               bar->fullScreenButton()->color()};
  };
  const auto textColours = [bar] {
    std::vector<QColor> colours;
    for (const TextWidget* text : bar->centerContent()->findChildren<TextWidget*>()) {
      colours.push_back(text->options().color->resolve());
    }
    return colours;
  };
  const std::vector<QColor> lit{palette[WindowChartStyleBar::kCloseColor], palette[WindowChartStyleBar::kMinimizeColor],
                                palette[WindowChartStyleBar::kMaximizeColor]};
  const QColor grey = palette[ChartWindowCustomBar::kInactiveLight];
  ASSERT_TRUE(bar->isWindowFocused());
  EXPECT_EQ(lightColours(), lit);

  focusEvent(*view_, QEvent::WindowDeactivate);
  EXPECT_FALSE(bar->isWindowFocused());
  EXPECT_EQ(lightColours(), (std::vector<QColor>(3, grey)));
  for (const QColor& c : textColours()) EXPECT_EQ(c, palette[KitColorRole::secondaryText]);

  // Another window's focus is not this bar's.
  focusEvent(*other_, QEvent::WindowActivate);
  EXPECT_FALSE(bar->isWindowFocused());

  focusEvent(*view_, QEvent::WindowActivate);
  EXPECT_TRUE(bar->isWindowFocused());
  EXPECT_EQ(lightColours(), lit);
  for (const QColor& c : textColours()) EXPECT_EQ(c, palette[KitColorRole::strongText]);
}

TEST_F(ChartWindowCustomBarTest, TheGlyphsShowWhileThePointerIsOverTheLightsInEitherFocus) {
  ChartWindowCustomBar* bar = barInView();
  for (const bool focused : {true, false}) {
    focusEvent(*view_, focused ? QEvent::WindowActivate : QEvent::WindowDeactivate);
    EXPECT_FALSE(bar->closeButton()->showsIcon());
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(bar->trafficLights(), &enter);
    EXPECT_TRUE(bar->isHoveringTrafficLights());
    EXPECT_TRUE(bar->closeButton()->showsIcon() && bar->minimizeButton()->showsIcon() &&
                bar->fullScreenButton()->showsIcon());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(bar->trafficLights(), &leave);
    EXPECT_FALSE(bar->fullScreenButton()->showsIcon());
  }
}

TEST_F(ChartWindowCustomBarTest, TheCentreNamesTheChartAndItsInterval) {
  ChartWindowCustomBar bar(kSpot, {});
  EXPECT_EQ(bar.centerTexts(), (QStringList{"BTCUSDT", "M15"}));
  ChartWindowCustomBarInfo untitled = kSpot;
  untitled.prefix = QStringLiteral("  ");
  untitled.suffix.clear();
  untitled.title = QStringLiteral("Chart");
  untitled.interval = QStringLiteral("1M");
  bar.setInfo(untitled);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(bar.centerTexts(), (QStringList{"Chart", "MN1"}));
}

TEST(ChartWindowIntervalLabel, FollowsTheLastLetter) {
  const std::vector<std::pair<QString, QString>> rows{
      {"15m", "M15"}, {"1h", "H1"},  {"4h", "H4"},     {"1d", "D1"}, {"1w", "W1"},
      {"1M", "MN1"},  {" 5m ", "M5"}, {"30s", "30S"}, {"", ""},     {"  ", ""}};
  for (const auto& [interval, label] : rows) {
    EXPECT_EQ(ChartWindowCustomBar::formatIntervalLabel(interval), label) << interval.toStdString();
  }
}

}  // namespace
}  // namespace kw
