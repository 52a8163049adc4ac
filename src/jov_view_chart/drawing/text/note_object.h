#pragma once

#include "jov_view_chart/drawing/text/editable_text_object.h"

namespace kw {

// A filled label box beside its label point, joined by a pointer line to
// the noted point it comments on. Handles: 0 the noted point, 1 the label
// point, 2 the box, which drags the label point and keeps the box where it
// was grabbed under the pointer.
class NoteObject : public EditableTextObject {
 public:
  static constexpr double kDefaultFontSize = 12;
  static constexpr int kMaxLines = 3;
  // The box's inner margins, and its gap from the label point.
  static constexpr double kPaddingX = 8;
  static constexpr double kPaddingY = 6;
  static constexpr double kGap = 6;
  static constexpr double kHitMargin = 6;
  static constexpr double kHandleReach = 8;

  // Where the label stands on the canvas.
  struct Geometry {
    QPointF noted;
    QPointF label;
    QRectF box;
    // The box hangs right of the label point (else left).
    bool right = true;
    DrawingTextLayout layout;
    QPointF textTopLeft;
  };

  NoteObject(MapperPtr mapper, ChartDataPoint at, double fontSize = kDefaultFontSize, QString text = {});

  void update(double index, double price) override { setAnchor(1, {index, price}); }
  bool hitTest(double index, double price) const override;
  std::optional<int> hitTestHandles(double index, double price, double indexTolerance, double priceTolerance,
                                    double ratio) const override;
  void updateHandle(int handle, double index, double price) override;
  void finishMoving() override;
  void paint(QPainter& canvas, const ToScreen& toScreen) override;
  Ptr copyWith(ChartDataPoint end, ChartDataPoint start) const override;
  std::optional<QRectF> caretRect() const override;

  // The box as painted (an empty label one space wide) or as hit (as wide
  // as the word "Note"); none when a point cannot be drawn.
  std::optional<Geometry> geometry(const ToScreen& toScreen, bool forHit) const;
  const std::optional<QPointF>& grabOffset() const { return grabOffset_; }

 protected:
  // What the box shows: the trimmed text.
  virtual QString labelText() const { return text.trimmed(); }

 private:
  // The pointer's offset from the label point when the box was grabbed.
  mutable std::optional<QPointF> grabOffset_;
};

}  // namespace kw
