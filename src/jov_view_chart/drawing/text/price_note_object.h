#pragma once

#include "jov_view_chart/drawing/text/note_object.h"

namespace kw {

// A note whose box shows the noted point's price, written as the chart
// writes prices; it is never edited in place and its text is never shown.
class PriceNoteObject final : public NoteObject {
 public:
  PriceNoteObject(MapperPtr mapper, ChartDataPoint at, double fontSize = kDefaultFontSize, QString text = {})
      : NoteObject(std::move(mapper), at, fontSize, std::move(text)) {}

  bool editsInPlace() const override { return false; }
  std::optional<QRectF> caretRect() const override { return std::nullopt; }
  Ptr copyWith(ChartDataPoint end, ChartDataPoint start) const override;
  // The noted price by the style's precision, at least to a thousandth of
  // the visible span (2 decimals without a mapper).
  QString displayText() const { return priceText(startPrice()); }

 protected:
  QString labelText() const override { return displayText(); }
};

}  // namespace kw
