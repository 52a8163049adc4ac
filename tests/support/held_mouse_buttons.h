#pragma once

#include <QGuiApplication>
#include <QTest>
#include <QWindow>

namespace kw::testing {

// The mouse buttons still held: those QTest pressed and has not released
// (it gives them to every later event it makes) and those the application
// took from a press sent through a window.
inline Qt::MouseButtons heldMouseButtons() {
  return QTestPrivate::qtestMouseButtons | QGuiApplication::mouseButtons();
}

// Releases every button a test left held, on a window of its own, so that
// a test that pressed and never released hands no held button to the next
// one. The test program runs it before every test.
inline void releaseHeldMouseButtons() {
  const Qt::MouseButtons held = heldMouseButtons();
  if (held == Qt::NoButton) return;
  QWindow scratch;
  scratch.create();
  for (int bit = 0; bit < 32; ++bit) {
    const auto button = static_cast<Qt::MouseButton>(1u << bit);
    if (held.testFlag(button)) QTest::mouseRelease(&scratch, button);
  }
}

}  // namespace kw::testing
