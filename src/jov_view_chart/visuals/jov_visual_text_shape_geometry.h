#pragma once

#include "jov_view_chart/core/visuals/jov_visual_enums.h"
#include "jov_view_chart/core/visuals/jov_visual_items.h"

#include <QPainterPath>
#include <QPointF>

#include <algorithm>
#include <functional>
#include <vector>

namespace kw {

// Where a text-shape marker sits and what it looks like, in pixels. Pure
// geometry, so the painter and the tests share one source of each number.
class JovVisualTextShapeGeometry {
 public:
  // The marker size: `size`, grown with the square root of the candle width
  // above 8 px per candle up to 2.5 times, when `scaleWithBar` is set (never
  // for the `text` shape).
  static double effectiveSize(const JovVisualTextShapeItem& item, double candleWidth);
  // s / `size` when scaling with the bar and `size` > 0, else 1; multiplies `yOffsetPx`.
  static double offsetScale(const JovVisualTextShapeItem& item, double s);
  // The unit of every shape's geometry: at least 4.
  static double baseSize(double s) { return std::max(s, 4.0); }
  // Half the marker's height: how far it reaches above and below its centre.
  static double halfExtent(JovVisualTextShape shape, double s);
  // Icon glyphs are drawn at this font size.
  static double iconFontSize(double s) { return std::max(1.8 * s, 8.0); }
  // Caption font size.
  static double captionFontSize(double s) { return std::max(s, 8.0); }

  static double centerX(const JovVisualTextShapeItem& item, double candleCenterX, double candleWidth, double s);
  // `yOf` maps a value to y in the node's range; `candle` is the item's candle.
  static double centerY(const JovVisualTextShapeItem& item, const KLineEntity& candle,
                        const std::function<double(double)>& yOf, double k, double y0, double s);
  // -1 puts the caption above the marker, +1 below, 0 centred on it.
  static int inlineDirection(const JovVisualTextShapeItem& item);
  // The caption's centre y for a marker centred at `markerY`.
  static double captionCenterY(JovVisualTextShape shape, double markerY, double s, int direction,
                               double captionHeight);

  // The closed outlines of a drawn shape around `center`, in drawing order
  // (the flag's pole, then its pennant); none for `icon` and `text`.
  static std::vector<QPainterPath> outlines(JovVisualTextShape shape, QPointF center, double s);
};

}  // namespace kw
