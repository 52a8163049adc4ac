/*
 * Fills the rule on both sides of the gap and tells whether a new state differs enough to be
 * painted again.
 */
#include "pages/main/home/data_list/widgets/tab_bottom_line_painter.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kw {

void TabBottomLinePainter::paint(QPainter& painter, const QSizeF& size) const {
  const double w = size.width();
  // With a painted width of 300, left 250 and width 80, the gap ends at 300 and only the left span
  // is filled.
  const double gapStart = std::clamp(left, 0.0, w);
  const double gapEnd = std::clamp(left + width, 0.0, w);
  if (gapStart > 0) painter.fillRect(QRectF(0, 0, gapStart, size.height()), color);
  if (gapEnd < w) painter.fillRect(QRectF(gapEnd, 0, w - gapEnd, size.height()), color);
}

bool TabBottomLinePainter::shouldRepaint(const TabBottomLinePainter& previous) const {
  return color != previous.color || std::abs(left - previous.left) > 0.5 || std::abs(width - previous.width) > 0.5;
}

}  // namespace kw
