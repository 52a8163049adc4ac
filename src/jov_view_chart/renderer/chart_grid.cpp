#include "jov_view_chart/renderer/chart_grid.h"

#include "jov_view_chart/renderer/chart_paint.h"
#include "jov_view_chart/renderer/dashed_line.h"

#include <QPen>

#include <cmath>

namespace kw {

std::vector<double> ChartGrid::horizontalLines(double paneBottom) {
  std::vector<double> ys;
  for (double y = kSpacing; y < paneBottom && static_cast<int>(ys.size()) < kMaxLines; y += kSpacing) ys.push_back(y);
  return ys;
}

std::vector<double> ChartGrid::verticalLines(double plotWidth, double scrollOffset, double candleWidth) {
  std::vector<double> xs;
  double r = std::fmod(scrollOffset * candleWidth, kSpacing);
  if (!std::isfinite(r)) return xs;
  if (r < 0) r += kSpacing;
  for (double x = r == 0 ? 0 : kSpacing - r; x < plotWidth && static_cast<int>(xs.size()) < kMaxLines; x += kSpacing) {
    xs.push_back(x);
  }
  return xs;
}

void ChartGrid::paint(QPainter& painter, QColor color, double plotLeft, double plotWidth, double paneBottom,
                      double scrollOffset, double candleWidth) {
  const QPen pen = chartPen(color, kLineWidth);
  for (const double y : horizontalLines(paneBottom)) {
    DashedLine::draw(painter, QPointF(plotLeft, y), QPointF(plotLeft + plotWidth, y), pen);
  }
  for (const double x : verticalLines(plotWidth, scrollOffset, candleWidth)) {
    DashedLine::draw(painter, QPointF(plotLeft + x, 0), QPointF(plotLeft + x, paneBottom), pen);
  }
}

}  // namespace kw
