#pragma once

#include "kit/widgets/kit_widget.h"

#include <QPointer>
#include <QWindow>

class QKeyEvent;

namespace kw {

// Wraps a chart area so that the space bar pressed while the area holds the
// keyboard stops there and never reaches the handlers above it (the
// window's shortcut hosts). A press anywhere in the area brings the keyboard
// to the guard unless the guard or something inside it holds it already;
// presses themselves pass on to the area untouched. Tab never lands on it.
class ChartSpaceKeyGuard : public KitWidget {
  Q_OBJECT
 public:
  // Its object name, the label of its focus point.
  static constexpr const char* kFocusLabel = "chart-space-key-guard";

  explicit ChartSpaceKeyGuard(QWidget* child = nullptr, QWidget* parent = nullptr);

  // The wrapped chart area (owned by the guard); an empty box when none.
  QWidget* child() const { return child_; }

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Whether the key event is one the guard stops: press, repeat or release
  // of the space bar, whatever the modifiers.
  static bool handleKeyEvent(const QKeyEvent& event);
  bool holdsFocus() const;
  void watchWindow();

  QWidget* child_ = nullptr;
  // The window sees a press before Qt hands click focus out; what held the
  // keyboard inside the chart then gets it back after the hand-out.
  QPointer<QWindow> window_;
  QPointer<QWidget> heldAtPress_;
};

}  // namespace kw
