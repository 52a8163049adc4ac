#pragma once

#include <QColor>
#include <QSizeF>

class QPainter;

namespace kw {

// The one-pixel rule under the panel's tab bar, open under the active tab:
// it fills [0, left] and [left + width, W] of the painted width W, each span
// clamped to the width.
struct TabBottomLinePainter {
  QColor color;
  double left = 0;
  double width = 0;

  void paint(QPainter& painter, const QSizeF& size) const;
  // A change of half a pixel or less keeps the painted rule.
  bool shouldRepaint(const TabBottomLinePainter& previous) const;
};

}  // namespace kw
