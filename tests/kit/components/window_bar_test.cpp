#include "kit/components/window_bar.h"

#include "common/i18n/translation.h"
#include "kit/widgets/app_tooltip.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/text_widget.h"
#include "title_bar_test_support.h"

#include <QTest>

#include <memory>

namespace kw {
namespace {

class WindowTitleBarTest : public ::testing::Test {
 protected:
  void SetUp() override { Translation::ensureRegistered(); }

  // A bar shown in a plain window.
  WindowTitleBar* shownBar(WindowTitleBarOptions options, int width = 400) {
    auto& host = hosts_.emplace_back(std::make_unique<QWidget>());
    auto* bar = new WindowTitleBar(std::move(options), host.get());
    host->resize(width, WindowTitleBar::kHeight);
    bar->resize(width, WindowTitleBar::kHeight);
    host->show();
    return bar;
  }
  // Window actions that note each move they are asked for.
  WindowBarActions recordingActions() {
    return {.startMove = [this](QPointF global) { moves.push_back(global); }};
  }

  std::vector<QPointF> moves;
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
  ASSERT_NE(AppTooltip::of(close), nullptr);
  EXPECT_EQ(AppTooltip::of(close)->shownMessage(), "Close");

  QTest::mouseClick(close, Qt::LeftButton);
  EXPECT_EQ(closed, 1);
  QTest::mouseClick(close, Qt::RightButton);
  EXPECT_EQ(closed, 1);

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
  // The box's own centre (QRect::center() lies half a pixel to the left).
  EXPECT_NEAR(QRectF(center->geometry()).center().x(), (areaLeft + areaRight) / 2.0, 1.0);

  // Without side parts the centre uses the whole inner width.
  WindowTitleBar* bare = shownBar({.centerTitle = QStringLiteral("BTCUSDT")});
  const int inner = bare->width() - WindowTitleBar::kPaddingLeft - WindowTitleBar::kPaddingRight;
  EXPECT_NEAR(QRectF(bare->centerPart()->geometry()).center().x(), WindowTitleBar::kPaddingLeft + inner / 2.0, 1.0);
}

struct DragCase {
  const char* name;
  bool onCloseButton;
  Qt::MouseButton button;
  bool moves;  // the native window is asked to move
};

void PrintTo(const DragCase& c, std::ostream* os) { *os << c.name; }

class WindowTitleBarDragTest : public WindowTitleBarTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(WindowTitleBarDragTest, NativeDrag) {
  const DragCase& c = GetParam();
  WindowTitleBar* bar = shownBar({.closeAction = [] {}, .windowActions = recordingActions()});

  QWidget* target = c.onCloseButton ? static_cast<QWidget*>(bar->rightPart()) : bar;
  const QPoint start = c.onCloseButton ? QPoint(9, 9) : QPoint(120, 17);
  QTest::mousePress(target, c.button, {}, start);
  QTest::mouseMove(target, start + QPoint(1, 1));  // within the slop: no drag yet
  EXPECT_TRUE(moves.empty());
  QTest::mouseMove(target, start + QPoint(30, 5));
  QTest::mouseMove(target, start + QPoint(60, 9));
  QTest::mouseRelease(target, c.button, {}, start + QPoint(60, 9));

  if (!c.moves) {
    EXPECT_TRUE(moves.empty());
    return;
  }
  ASSERT_EQ(moves.size(), 1u) << "once per drag";
  EXPECT_EQ(moves[0], target->mapToGlobal(QPointF(start))) << "from where the press was";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowTitleBarDragTest,
    ::testing::Values(DragCase{"primary", false, Qt::LeftButton, true},
                      DragCase{"secondaryButton", false, Qt::RightButton, false},
                      DragCase{"fromTheCloseButton", true, Qt::LeftButton, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTitleBarTest, ActionsHandedOverLaterMoveTheWindowToo) {
  WindowTitleBar* bar = shownBar({.leftTitle = QStringLiteral("tip")});
  bar->setWindowActions(recordingActions());
  QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(150, 10));
  QTest::mouseMove(bar, QPoint(200, 30));
  QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(200, 30));
  EXPECT_EQ(moves.size(), 1u);
}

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
}

}  // namespace
}  // namespace kw
