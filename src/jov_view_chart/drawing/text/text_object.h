#pragma once

#include "jov_view_chart/drawing/text/editable_text_object.h"

namespace kw {

// A free text whose top-left corner is pinned to one chart point. It has
// no handles: a drag on it moves it, a double click edits it.
class TextObject final : public EditableTextObject {
 public:
  static constexpr double kDefaultFontSize = 14;
  static constexpr int kMaxLines = 5;
  static constexpr double kSelectionMargin = 4;
  static constexpr double kHitMargin = 6;

  TextObject(MapperPtr mapper, ChartDataPoint at, double fontSize = kDefaultFontSize, QString text = {});

  void update(double index, double price) override { setAnchor(0, {index, price}); }
  std::optional<int> hitTestHandles(double, double, double, double, double) const override { return std::nullopt; }
  void updateHandle(int, double, double) override {}
  // Inside the text's rectangle grown by 6 px; an empty text is 12 px wide.
  bool hitTest(double index, double price) const override;
  void paint(QPainter& canvas, const ToScreen& toScreen) override;
  // The text's rectangle grown by 4 px, stroked 1 px.
  void paintSelection(QPainter& canvas, const ToScreen& toScreen) override;
  Ptr copyWith(ChartDataPoint end, ChartDataPoint start) const override;
  std::optional<QRectF> caretRect() const override;

  DrawingTextLayout layout() const { return layOut(text, fontSize, kMaxLines); }
  // On the canvas through the mapper; none when the anchor cannot be drawn.
  std::optional<QRectF> textRect() const;

 private:
  std::optional<QRectF> textRect(const ToScreen& toScreen) const;
};

}  // namespace kw
