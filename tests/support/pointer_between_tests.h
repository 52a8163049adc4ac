#pragma once

#include <QCursor>
#include <QGuiApplication>
#include <QPoint>
#include <QTest>
#include <QWindow>

namespace kw::testing {

// The mouse buttons still held: those QTest pressed and has not released
// (it gives them to every later event it makes) and those the application
// took from a press sent through a window.
inline Qt::MouseButtons heldMouseButtons() {
  return QTestPrivate::qtestMouseButtons | QGuiApplication::mouseButtons();
}

// Releases every button a test left held, on a window of its own.
inline void releaseHeldMouseButtons() {
  const Qt::MouseButtons held = heldMouseButtons();
  if (held == Qt::NoButton) return;
  QWindow scratch;
  scratch.create();
  for (quint32 bit = Qt::LeftButton; bit <= Qt::MaxMouseButton; bit <<= 1) {
    const auto button = static_cast<Qt::MouseButton>(bit);
    if (held.testFlag(button)) QTest::mouseRelease(&scratch, button);
  }
}

// What one test leaves of the pointer for the next: held buttons, and the
// cursor where a move without a button put it (QTest moves the cursor
// itself then, and a menu or a hover reads it). The test program resets
// both before every test, to no button held and the cursor where it was
// when the program started.
class PointerBetweenTests {
 public:
  PointerBetweenTests() : home_(QCursor::pos()) {}
  void reset() const {
    releaseHeldMouseButtons();
    if (QCursor::pos() != home_) QCursor::setPos(home_);
  }

 private:
  QPoint home_;
};

}  // namespace kw::testing
