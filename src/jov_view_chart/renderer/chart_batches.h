#pragma once

#include "jov_view_chart/renderer/chart_paint.h"

#include <QColor>
#include <QLineF>
#include <QPainter>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kw {

// The 1 px strokes and filled rectangles of a pass over candle slots,
// gathered slot by slot and drawn at the end. While no two neighbouring
// slots share a pixel column, the order between slots cannot show: the
// strokes then go first, one drawLines per colour, and the rectangles
// after them, one drawRects per colour, so the raster engine sets up its
// stroker and rasteriser once per colour instead of once per shape (each
// shape comes out as it would alone). Otherwise the shapes are drawn one by
// one in the order they came, as the pass would have drawn them.
class ChartSlotBatch {
 public:
  // Shapes reach `reach` px either side of their slot's centre (an
  // antialiased 1 px stroke at x touches the columns at x - 0.5 and x + 0.5).
  explicit ChartSlotBatch(double reach) : reach_(std::max(reach, 0.5)) {}

  // A slot's shapes follow its centre; centres come in increasing order.
  void beginSlot(double x) {
    const double first = std::floor(x - reach_);
    // One past the last column touched: an edge on a column boundary may
    // still write the column after it.
    const double end = std::floor(x + reach_) + 1;
    if (any_ && !(first >= end_)) apart_ = false;
    end_ = end;
    any_ = true;
  }
  void addLine(const QColor& color, const QLineF& line) { shapes_.push_back({QRectF(), line, color.rgba(), true}); }
  void addRect(const QColor& color, const QRectF& rect) { shapes_.push_back({rect, QLineF(), color.rgba(), false}); }
  void reserve(size_t shapes) { shapes_.reserve(shapes); }
  bool apart() const { return apart_; }

  // The lines take the pens' stroke of their colour, the rectangles their
  // colour as a fill.
  void draw(QPainter& painter, ChartPenCache& pens) const {
    if (!apart_) {
      for (const Shape& shape : shapes_) {
        if (shape.isLine) {
          painter.setPen(pens.pen(QColor::fromRgba(shape.rgba)));
          painter.drawLine(shape.line);
        } else {
          painter.fillRect(shape.rect, QColor::fromRgba(shape.rgba));
        }
      }
      return;
    }
    // Each colour's group sized first: a frame allocates the same whatever
    // the candles in view.
    std::vector<std::pair<QRgb, size_t>> lineCounts;
    std::vector<std::pair<QRgb, size_t>> rectCounts;
    for (const Shape& shape : shapes_) ++groupOf(shape.isLine ? lineCounts : rectCounts, shape.rgba);
    std::vector<std::pair<QRgb, std::vector<QLineF>>> lines;
    std::vector<std::pair<QRgb, std::vector<QRectF>>> rects;
    lines.reserve(lineCounts.size());
    rects.reserve(rectCounts.size());
    for (const auto& [rgba, count] : lineCounts) lines.emplace_back(rgba, std::vector<QLineF>()).second.reserve(count);
    for (const auto& [rgba, count] : rectCounts) rects.emplace_back(rgba, std::vector<QRectF>()).second.reserve(count);
    for (const Shape& shape : shapes_) {
      if (shape.isLine) {
        groupOf(lines, shape.rgba).push_back(shape.line);
      } else {
        groupOf(rects, shape.rgba).push_back(shape.rect);
      }
    }
    painter.save();
    for (const auto& [rgba, group] : lines) {
      painter.setPen(pens.pen(QColor::fromRgba(rgba)));
      painter.drawLines(group.data(), static_cast<int>(group.size()));
    }
    painter.setPen(Qt::NoPen);
    for (const auto& [rgba, group] : rects) {
      painter.setBrush(QColor::fromRgba(rgba));
      painter.drawRects(group.data(), static_cast<int>(group.size()));
    }
    painter.restore();
  }

 private:
  struct Shape {
    QRectF rect;
    QLineF line;
    QRgb rgba = 0;
    bool isLine = false;
  };

  template <class Group>
  static Group& groupOf(std::vector<std::pair<QRgb, Group>>& groups, QRgb key) {
    for (auto& [rgba, group] : groups) {
      if (rgba == key) return group;
    }
    return groups.emplace_back(key, Group()).second;
  }

  double reach_;
  double end_ = 0;
  bool any_ = false;
  bool apart_ = true;
  std::vector<Shape> shapes_;
};

}  // namespace kw
