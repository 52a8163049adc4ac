#pragma once

#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/renderer/chart_text_painter.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

class QPainter;

namespace kw {

// A filled box with one text: the current-price box and the crosshair's
// read-outs. Each builder places the box as its read-out wants it; the
// builders are pure so the geometry can be checked without painting. A box
// beside a pane stands in the price-axis column: after the pane's right
// edge, or before its left edge for a left axis (`none` has no column; its
// callers paint no box).
struct ChartLabelPill {
  QRectF box{};
  QPointF textTopLeft{};

  // Beside the main pane at y: at least the column width wide, the text
  // 10 px from the box's left and centred on y. `verticalPad` is the extra
  // height (4 for the current price, 6 for the crosshair); with clampVertically
  // the box is kept inside that band vertically.
  static ChartLabelPill besidePane(const QRectF& pane, PriceAxisAlignment side, double columnWidth, QSizeF text,
                                   double y, double verticalPad, bool clampVertically);
  // A sub-pane read-out (volume, indicator value): at least the column width
  // wide (text + 12), text + 8 high, kept inside the pane vertically and
  // inside [0, viewWidth] horizontally; the text `textInset` from its left.
  static ChartLabelPill besideSubPane(const QRectF& pane, PriceAxisAlignment side, double columnWidth, QSizeF text,
                                      double y, double textInset, double viewWidth);
  // The time read-out centred on x in the 20 px time band under the panes,
  // kept inside [plotLeft, plotRight].
  static ChartLabelPill timeBand(double x, double plotLeft, double plotRight, double bandTop, QSizeF text);

  // Nothing for a box that is not finite (a pointer off the chart).
  void paint(QPainter& painter, QColor fill, const ChartTextLayout& text) const;
};

}  // namespace kw
