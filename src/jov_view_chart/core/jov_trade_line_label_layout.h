#pragma once

#include <QRectF>
#include <QSizeF>

namespace kw {

// The geometry of one trade line's label pill: [grip] text [close].
struct JovTradeLineLabelLayout {
  QRectF boxRect{};   // the pill
  QRectF gripRect{};  // 12 x 12, or the empty rectangle at the origin
  QRectF textRect{};
  QRectF closeRect{};  // 12 x 12, or the empty rectangle at the origin
  bool hasGrip = false;
  bool hasClose = false;

  bool operator==(const JovTradeLineLabelLayout&) const = default;
};

// Places the pill of a line at lineY: 50 px from the bounds' left edge when
// it fits, never nearer than 4 px to either edge (a pill wider than the
// bounds starts 4 px from the left), centred on the line and kept inside
// the pane vertically. paneRect is the main pane, bounds spans the chart's
// horizontal extent, textSize the laid-out pill text.
JovTradeLineLabelLayout buildJovTradeLineLabelLayout(const QRectF& paneRect, const QRectF& bounds, bool hasClose,
                                                     bool hasGrip, const QSizeF& textSize, double lineY);

}  // namespace kw
