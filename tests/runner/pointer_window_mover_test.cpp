#include "runner/pointer_window_mover.h"

#include "window_control_fixture.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTest>

#include <memory>

namespace kw {
namespace {

// A window of 1000 x 700 at (100, 100) with the main window's minimum size.
class PointerWindowMoverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window_->setMinimumSize(800, 600);
    window_->setGeometry(100, 100, 1000, 700);
  }
  void TearDown() override {
    delete PointerWindowMover::active();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // The pointer at a screen position, with or without the button held.
  void pointer(QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
    const QPointF local = window_->mapFromGlobal(QPointF(global));
    QMouseEvent event(type, local, local, QPointF(global), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(window_.get(), &event);
  }

  std::unique_ptr<QWidget> window_;
};

TEST_F(PointerWindowMoverTest, AMoveFollowsThePointerUntilTheRelease) {
  ASSERT_NE(PointerWindowMover::startMove(window_.get(), QPoint(500, 110)), nullptr);
  pointer(QEvent::MouseMove, QPoint(520, 160), Qt::LeftButton);
  EXPECT_EQ(window_->geometry(), QRect(120, 150, 1000, 700));
  pointer(QEvent::MouseMove, QPoint(400, 90), Qt::LeftButton);
  EXPECT_EQ(window_->geometry(), QRect(0, 80, 1000, 700));

  pointer(QEvent::MouseButtonRelease, QPoint(400, 90), Qt::NoButton);
  EXPECT_EQ(PointerWindowMover::active(), nullptr);
  pointer(QEvent::MouseMove, QPoint(700, 400), Qt::NoButton);
  EXPECT_EQ(window_->geometry(), QRect(0, 80, 1000, 700));
}

TEST_F(PointerWindowMoverTest, AResizeMovesItsEdgesAndStopsAtTheMinimumSize) {
  struct Case {
    const char* name;
    Qt::Edges edges;
    QPoint delta;
    QRect geometry;
  };
  const Case cases[] = {
      {"right edge out", Qt::RightEdge, {50, 0}, QRect(100, 100, 1050, 700)},
      {"right edge past the minimum", Qt::RightEdge, {-400, 0}, QRect(100, 100, 800, 700)},
      {"left edge in, the right edge stays", Qt::LeftEdge, {150, 0}, QRect(250, 100, 850, 700)},
      {"left edge past the minimum", Qt::LeftEdge, {500, 0}, QRect(300, 100, 800, 700)},
      {"top edge past the minimum", Qt::TopEdge, {0, 300}, QRect(100, 200, 1000, 600)},
      {"bottom-right corner in", Qt::BottomEdge | Qt::RightEdge, {-100, -50}, QRect(100, 100, 900, 650)},
      {"top-left corner out", Qt::TopEdge | Qt::LeftEdge, {-20, -30}, QRect(80, 70, 1020, 730)},
  };
  const QPoint press(1099, 799);
  for (const Case& c : cases) {
    window_->setGeometry(100, 100, 1000, 700);
    ASSERT_NE(PointerWindowMover::startResize(window_.get(), c.edges, press), nullptr) << c.name;
    pointer(QEvent::MouseMove, press + c.delta, Qt::LeftButton);
    EXPECT_EQ(window_->geometry(), c.geometry) << c.name;
    pointer(QEvent::MouseButtonRelease, press + c.delta, Qt::NoButton);
  }
  EXPECT_EQ(PointerWindowMover::startResize(window_.get(), {}, press), nullptr);
}

TEST_F(PointerWindowMoverTest, AMoveWithoutTheButtonHeldEnds) {
  PointerWindowMover::startMove(window_.get(), QPoint(500, 110));
  pointer(QEvent::MouseMove, QPoint(600, 110), Qt::NoButton);
  EXPECT_EQ(PointerWindowMover::active(), nullptr);
  EXPECT_EQ(window_->pos(), QPoint(100, 100));
}

// Offscreen, like X without a window manager, refuses system moves and
// resizes: the runner then moves the window itself.
class SelfMoveFallbackTest : public test::WindowControlTest {
 protected:
  void TearDown() override {
    QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, QPoint(300, 20));
    delete PointerWindowMover::active();
    test::WindowControlTest::TearDown();
  }
};

TEST_F(SelfMoveFallbackTest, ARefusedMoveOrResizeFallsBackToTheSelfMove) {
  QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, QPoint(300, 20));
  ASSERT_EQ(QGuiApplication::mouseButtons(), Qt::LeftButton);
  call("startCurrentWindowDrag", Value::object({{"globalX", 300.0}, {"globalY", 20.0}}));
  ASSERT_NE(PointerWindowMover::active(), nullptr);
  // From the press the bar reported: the window keeps the pointer's spot.
  EXPECT_EQ(PointerWindowMover::active()->geometryFor(QPoint(300, 20)), window->geometry());
  EXPECT_EQ(PointerWindowMover::active()->geometryFor(QPoint(310, 25)), window->geometry().translated(10, 5));

  call("startCurrentWindowResize", Value::object({{"edges", static_cast<qint64>(Qt::RightEdge)}}));
  ASSERT_NE(PointerWindowMover::active(), nullptr);
  const QRect shrunk = PointerWindowMover::active()->geometryFor(QPoint(-5000, -5000));
  EXPECT_EQ(shrunk.size(), QSize(800, window->height()));
}

}  // namespace
}  // namespace kw
