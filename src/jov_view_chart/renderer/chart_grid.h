#pragma once

#include <QColor>
#include <QLineF>

#include <span>
#include <vector>

class QPainter;
class QPen;

namespace kw {

// The background grid: dashed lines every 50 px, the horizontal ones fixed,
// the vertical ones moving with the scroll. They run over the whole pane
// area, sub panes included.
class ChartGrid {
 public:
  static constexpr double kSpacing = 50;
  static constexpr double kLineWidth = 0.5;
  // Lines per direction; a taller or wider area leaves the rest bare.
  static constexpr int kMaxLines = 1000;

  // y of the horizontal lines: 50, 100, ... below paneBottom.
  static std::vector<double> horizontalLines(double paneBottom);
  // x of the vertical lines from the plot's left edge, below plotWidth:
  // the first 50 - (scroll px mod 50) in, or 0 when the scroll is whole.
  static std::vector<double> verticalLines(double plotWidth, double scrollOffset, double candleWidth);

  // plotLeft is the plot's left edge in view coordinates.
  static void paint(QPainter& painter, QColor color, double plotLeft, double plotWidth, double paneBottom,
                    double scrollOffset, double candleWidth);
  // Solid lines as QPainter::drawLine draws them one after another with
  // the pen, which is left set: the frame's fixed lines (pane separators,
  // the time axis's line), stamped as the grid's dashes are.
  static void paintLines(QPainter& painter, const QPen& pen, std::span<const QLineF> lines);
};

}  // namespace kw
