#pragma once
// The small card that confirms a save: a save icon beside "saved" and a
// line saying where, shown in the window's top overlay near the canvas's
// top-left corner. It lets the pointer through.

#include "kit/widgets/kit_widget.h"

#include <QPoint>
#include <QRect>
#include <QSize>

namespace kw {

class IconWidget;
class TextWidget;

// Where the notice stands in an overlay of `overlaySize` for a viewport at
// `viewportTopLeft` (overlay coordinates) of `viewportSize`; the height is
// the card's own.
struct CanvasSaveToastPlace {
  int left = 0;
  int top = 0;
  int width = 0;
  bool operator==(const CanvasSaveToastPlace&) const = default;
};
CanvasSaveToastPlace canvasSaveToastPlace(QPoint viewportTopLeft, QSize viewportSize, QSize overlaySize);

class CanvasSaveToast : public KitWidget {
  Q_OBJECT
 public:
  static constexpr qint64 kShowMs = 2000;
  static constexpr int kCardInset = 4;  // the card stands this far in from the entry's edges

  explicit CanvasSaveToast(QWidget* parent = nullptr);

  TextWidget* title() const { return title_; }
  TextWidget* line() const { return line_; }
  IconWidget* icon() const { return icon_; }

  int resizeGetHeight(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int textWidth(int width) const;

  IconWidget* icon_ = nullptr;
  TextWidget* title_ = nullptr;
  TextWidget* line_ = nullptr;
};

}  // namespace kw
