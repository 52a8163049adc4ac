#pragma once

#include "foundation/scheduler.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace kw::detail {

// The caret of an input field's editor: an accent bar kHeight high, centred
// on the line, blinking on the injected scheduler while the editable editor
// has the focus and is shown, so an idle field holds no timer. The editor's
// own caret is made zero wide; it calls restart() when the caret moves and
// paint() after its own painting.
class InputCaret : public QObject {
 public:
  static constexpr qint64 kBlinkMs = 500;
  static constexpr double kHeight = 12;
  static constexpr double kWidth = 2;

  // editor's focus and visibility drive it; surface repaints when it blinks.
  InputCaret(QWidget* editor, QWidget* surface);
  ~InputCaret() override;

  // Shown at once and blinking from now (focus gained, caret moved, typed).
  void restart();
  void stop();
  bool isShown() const { return shown_; }
  bool isBlinking() const { return blink_.isActive(); }

  // The bar at the caret's x, centred on the line starting at lineTop.
  static QRectF bar(double x, double lineTop, double lineHeight);
  void paint(QPainter& painter, const QRectF& bar) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> editor_;
  QPointer<QWidget> surface_;
  TimerHandle blink_;
  bool shown_ = false;
};

}  // namespace kw::detail
