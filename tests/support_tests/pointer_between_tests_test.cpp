#include "support/pointer_between_tests.h"

#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace kw::testing {
namespace {

// Notes the buttons each press carries.
class PressRecorder : public QWidget {
 public:
  Qt::MouseButtons lastPressButtons;

 protected:
  void mousePressEvent(QMouseEvent* event) override { lastPressButtons = event->buttons(); }
};

TEST(PointerBetweenTests, HeldButtonsAreReleasedAndTheCursorGoesBack) {
  const PointerBetweenTests pointer;
  const QPoint home = QCursor::pos();
  PressRecorder widget;
  widget.resize(40, 40);
  widget.show();
  QTest::mouseMove(&widget, QPoint(30, 30));
  QTest::mousePress(&widget, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mousePress(widget.windowHandle(), Qt::MiddleButton, {}, QPoint(5, 5));
  ASSERT_EQ(heldMouseButtons(), Qt::LeftButton | Qt::MiddleButton);
  ASSERT_NE(QCursor::pos(), home);

  pointer.reset();
  EXPECT_EQ(heldMouseButtons(), Qt::NoButton);
  EXPECT_EQ(QGuiApplication::mouseButtons(), Qt::NoButton);
  EXPECT_EQ(QCursor::pos(), home);
  // A press now is a press of its own button alone.
  QTest::mouseClick(&widget, Qt::RightButton, {}, QPoint(5, 5));
  EXPECT_EQ(widget.lastPressButtons, Qt::RightButton);
}

}  // namespace
}  // namespace kw::testing
