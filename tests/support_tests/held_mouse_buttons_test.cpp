#include "support/held_mouse_buttons.h"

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

TEST(HeldMouseButtons, ButtonsPressedAndNeverReleasedAreReleasedForTheNextTest) {
  PressRecorder widget;
  widget.resize(40, 40);
  widget.show();
  QTest::mousePress(&widget, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mousePress(widget.windowHandle(), Qt::MiddleButton, {}, QPoint(5, 5));
  ASSERT_EQ(heldMouseButtons(), Qt::LeftButton | Qt::MiddleButton);

  releaseHeldMouseButtons();
  EXPECT_EQ(heldMouseButtons(), Qt::NoButton);
  EXPECT_EQ(QGuiApplication::mouseButtons(), Qt::NoButton);
  // A press now is a press of its own button alone.
  QTest::mouseClick(&widget, Qt::RightButton, {}, QPoint(5, 5));
  EXPECT_EQ(widget.lastPressButtons, Qt::RightButton);
}

}  // namespace
}  // namespace kw::testing
