/*
 * Copies a price note, placing its label point through update before the shared text state is
 * carried over.
 */
#include "jov_view_chart/drawing/text/price_note_object.h"

namespace kw {

DrawingObject::Ptr PriceNoteObject::copyWith(ChartDataPoint end, ChartDataPoint start) const {
  auto copy = std::make_shared<PriceNoteObject>(mapper(), start, fontSize, text);
  copy->update(end.index, end.price);
  copyTextInto(*copy);
  return copy;
}

}  // namespace kw
