#pragma once

#include <QWidget>

namespace kw::testing {

// A view that counts the presses it is given: whether a press still
// reached the view beneath a floating panel.
class PressCounter : public QWidget {
 public:
  using QWidget::QWidget;
  int pressed = 0;

 protected:
  void mousePressEvent(QMouseEvent*) override { ++pressed; }
};

}  // namespace kw::testing
