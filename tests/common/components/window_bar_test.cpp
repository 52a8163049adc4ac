#include "common/components/window_bar.h"

#include "common/i18n/translation.h"
#include "common/widgets/button_widget.h"
#include "common/widgets/text_widget.h"
#include "engine/ui_engine.h"
#include "title_bar_test_support.h"

#include <QTest>

#include <memory>

namespace kw {
namespace {

using testing::WindowControlRecorder;

class WindowTitleBarTest : public ::testing::Test {
 protected:
  void SetUp() override { Translation::ensureRegistered(); }

  // A bar shown in a plain window (no engine view) or in an engine view.
  WindowTitleBar* shownBar(WindowTitleBarOptions options, int width = 400) {
    auto& host = hosts_.emplace_back(std::make_unique<QWidget>());
    auto* bar = new WindowTitleBar(std::move(options), host.get());
    host->resize(width, WindowTitleBar::kHeight);
    bar->resize(width, WindowTitleBar::kHeight);
    host->show();
    return bar;
  }
  WindowTitleBar* barInView(EngineView& view, WindowTitleBarOptions options, int width = 400) {
    auto* bar = new WindowTitleBar(std::move(options));
    view.setContent(bar);
    view.resize(width, WindowTitleBar::kHeight);
    view.show();
    return bar;
  }

  UiEngine engine_{QStringLiteral("test")};
  WindowControlRecorder runner_;
  std::vector<std::unique_ptr<QWidget>> hosts_;
};

TEST_F(WindowTitleBarTest, MatchesItsGoldenPicture) {
  WindowTitleBarOptions options;
  options.closeAction = [] {};
  options.centerContent = testing::colourBox(QColor(0xFF5A8DEE), QSize(40, 12));
  options.cornerRadius = 8;
  WindowTitleBar* bar = shownBar(std::move(options), 200);
  EXPECT_TRUE(testing::matchesGolden(testing::renderWidget(*bar), QStringLiteral("window_title_bar")));
}

TEST_F(WindowTitleBarTest, TheCloseButtonRunsTheCloseActionAndSaysClose) {
  int closed = 0;
  WindowTitleBar* bar = shownBar({.closeAction = [&] { ++closed; }});
  ButtonWidget* close = bar->rightPart();
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->size(), QSize(18, 18));
  EXPECT_EQ(close->geometry().right(), bar->width() - WindowTitleBar::kPaddingRight - 1);
  EXPECT_EQ(close->toolTip(), "Close");

  QTest::mouseClick(close, Qt::LeftButton);
  EXPECT_EQ(closed, 1);
  QTest::mouseClick(close, Qt::RightButton);
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(runner_.calls.empty());

  WindowTitleBar* plain = shownBar({.leftTitle = QStringLiteral("tip")});
  EXPECT_EQ(plain->rightPart(), nullptr);
}

// The side parts are measured and the centre gets the larger of the two on
// both sides, so it stays centred over the bar.
TEST_F(WindowTitleBarTest, ALongLeftTitlePushesTheCentreTitleSymmetrically) {
  WindowTitleBar* bar = shownBar({.leftTitle = QStringLiteral("Backtest of Grid Trading on BTCUSDT"),
                                  .closeAction = [] {},
                                  .centerTitle = QStringLiteral("BTCUSDT")},
                                 700);
  QWidget* left = bar->leftPart();
  QWidget* center = bar->centerPart();
  ASSERT_NE(left, nullptr);
  ASSERT_NE(center, nullptr);
  EXPECT_EQ(static_cast<TextWidget*>(center)->text(), "BTCUSDT");
  ASSERT_GT(left->width(), 18);

  const int side = left->width();
  const int areaLeft = WindowTitleBar::kPaddingLeft + side;
  const int areaRight = bar->width() - WindowTitleBar::kPaddingRight - side;
  EXPECT_GE(center->geometry().left(), left->geometry().right());
  EXPECT_EQ(center->width(), center->sizeHint().width());
  EXPECT_NEAR(center->geometry().center().x(), (areaLeft + areaRight) / 2.0, 1.0);

  // Without side parts the centre uses the whole inner width.
  WindowTitleBar* bare = shownBar({.centerTitle = QStringLiteral("BTCUSDT")});
  const int inner = bare->width() - WindowTitleBar::kPaddingLeft - WindowTitleBar::kPaddingRight;
  EXPECT_NEAR(bare->centerPart()->geometry().center().x(), WindowTitleBar::kPaddingLeft + inner / 2.0, 1.0);
}

struct DragCase {
  const char* name;
  bool inView;
  bool onCloseButton;
  Qt::MouseButton button;
  QString expectedMethod;  // empty: the window does not move
};

void PrintTo(const DragCase& c, std::ostream* os) { *os << c.name; }

class WindowTitleBarDragTest : public WindowTitleBarTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(WindowTitleBarDragTest, NativeDrag) {
  const DragCase& c = GetParam();
  std::unique_ptr<EngineView> mainView(engine_.createView());
  std::unique_ptr<EngineView> view(engine_.createView());
  WindowTitleBarOptions options{.closeAction = [] {}, .nativeDrag = true};
  WindowTitleBar* bar = c.inView ? barInView(*view, std::move(options)) : shownBar(std::move(options));
  runner_.settle();

  QWidget* target = c.onCloseButton ? static_cast<QWidget*>(bar->rightPart()) : bar;
  const QPoint start = c.onCloseButton ? QPoint(9, 9) : QPoint(120, 17);
  QTest::mousePress(target, c.button, {}, start);
  QTest::mouseMove(target, start + QPoint(1, 1));  // within the slop: no drag yet
  runner_.settle();
  EXPECT_TRUE(runner_.calls.empty());
  QTest::mouseMove(target, start + QPoint(30, 5));
  QTest::mouseMove(target, start + QPoint(60, 9));
  QTest::mouseRelease(target, c.button, {}, start + QPoint(60, 9));

  if (c.expectedMethod.isEmpty()) {
    runner_.settle();
    EXPECT_TRUE(runner_.calls.empty()) << runner_.methodsText();
    return;
  }
  ASSERT_TRUE(runner_.waitForCalls(1));
  ASSERT_EQ(runner_.methodsText(), c.expectedMethod.toStdString());  // once per drag
  const Value& args = runner_.calls[0].arguments;
  const QPointF global = target->mapToGlobal(QPointF(start));
  EXPECT_EQ(args.value("globalX").toDouble(), global.x());
  EXPECT_EQ(args.value("globalY").toDouble(), global.y());
  if (c.inView) {
    EXPECT_EQ(args.value("targetViewId").toInt(-1), view->viewId());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowTitleBarDragTest,
    ::testing::Values(DragCase{"primaryInAView", true, false, Qt::LeftButton, "startWindowDragByViewId"},
                      DragCase{"primaryWithoutAView", false, false, Qt::LeftButton, "startCurrentWindowDrag"},
                      DragCase{"secondaryButton", true, false, Qt::RightButton, {}},
                      DragCase{"fromTheCloseButton", true, true, Qt::LeftButton, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTitleBarTest, WithoutNativeDragTheCallbackGetsEachStep) {
  QPointF moved;
  int steps = 0;
  WindowTitleBar* bar = shownBar({.dragCallback = [&](QPointF delta) {
    moved += delta;
    ++steps;
  }});
  QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(100, 10));
  QTest::mouseMove(bar, QPoint(110, 15));
  QTest::mouseMove(bar, QPoint(130, 30));
  QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(130, 30));
  EXPECT_EQ(moved, QPointF(30, 20));
  EXPECT_EQ(steps, 2);

  // Secondary-button drags are no pans.
  QTest::mousePress(bar, Qt::RightButton, {}, QPoint(100, 10));
  QTest::mouseMove(bar, QPoint(140, 20));
  QTest::mouseRelease(bar, Qt::RightButton, {}, QPoint(140, 20));
  EXPECT_EQ(steps, 2);
  runner_.settle();
  EXPECT_TRUE(runner_.calls.empty());
}

TEST_F(WindowTitleBarTest, WithNeitherDragModeTheBarLeavesPressesToItsHolder) {
  class Holder : public QWidget {
   public:
    int presses = 0;

   protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
  } holder;
  auto* bar = new WindowTitleBar({.leftTitle = QStringLiteral("tip")}, &holder);
  holder.resize(300, 100);
  bar->resize(300, WindowTitleBar::kHeight);
  holder.show();
  QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(150, 10));
  QTest::mouseMove(bar, QPoint(200, 30));
  QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(200, 30));
  EXPECT_EQ(holder.presses, 1);
  runner_.settle();
  EXPECT_TRUE(runner_.calls.empty());
}

}  // namespace
}  // namespace kw
