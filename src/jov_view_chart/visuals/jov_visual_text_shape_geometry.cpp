#include "jov_view_chart/visuals/jov_visual_text_shape_geometry.h"

#include <QPolygonF>
#include <QStringView>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace kw {
namespace {

using Shape = JovVisualTextShape;

// Placement words are compared trimmed and without regard to case.
bool placementIs(const std::optional<QString>& text, QLatin1StringView word) {
  return text && QStringView(*text).trimmed().compare(word, Qt::CaseInsensitive) == 0;
}

const QLatin1StringView kAbove("above");
const QLatin1StringView kBelow("below");
const QLatin1StringView kLeft("left");
const QLatin1StringView kRight("right");

QPainterPath closedPath(QPointF c, double g, std::initializer_list<QPointF> unitPoints) {
  QPolygonF polygon;
  for (const QPointF& p : unitPoints) polygon << QPointF(c.x() + p.x() * g, c.y() + p.y() * g);
  QPainterPath path;
  path.addPolygon(polygon);
  path.closeSubpath();
  return path;
}

}  // namespace

double JovVisualTextShapeGeometry::effectiveSize(const JovVisualTextShapeItem& item, double candleWidth) {
  if (!item.scaleWithBar || item.shape == Shape::text) return item.size;
  const double f = std::clamp(std::sqrt(std::max(std::max(candleWidth, 1.0) / 8.0, 1.0)), 1.0, 2.5);
  return std::max(item.size, 1.0) * f;
}

double JovVisualTextShapeGeometry::offsetScale(const JovVisualTextShapeItem& item, double s) {
  return item.scaleWithBar && item.size > 0.0 ? s / item.size : 1.0;
}

double JovVisualTextShapeGeometry::halfExtent(JovVisualTextShape shape, double s) {
  const double g = baseSize(s);
  switch (shape) {
    case Shape::icon:
      return iconFontSize(s) / 2.0;
    case Shape::circle:
    case Shape::square:
      return 0.6 * g;
    case Shape::diamond:
      return 0.8 * g;
    case Shape::triangleUp:
    case Shape::triangleDown:
    case Shape::arrowUp:
    case Shape::arrowDown:
    case Shape::labelUp:
    case Shape::labelDown:
    case Shape::flag:
      return g;
    case Shape::text:
      return 0.0;
  }
  return 0.0;
}

double JovVisualTextShapeGeometry::centerX(const JovVisualTextShapeItem& item, double candleCenterX,
                                           double candleWidth, double s) {
  const bool left = placementIs(item.barBodyHorizontalPlacement, kLeft);
  const bool right = !left && placementIs(item.barBodyHorizontalPlacement, kRight);
  if (!left && !right) return candleCenterX;
  const double e = std::max(0.3 * candleWidth, 0.5);
  const double q = std::clamp(item.barBodyOutsideFraction, 0.0, 1.0);
  return left ? candleCenterX - e + s * (0.5 - q) : candleCenterX + e - s * (0.5 - q);
}

double JovVisualTextShapeGeometry::centerY(const JovVisualTextShapeItem& item, const KLineEntity& candle,
                                           const std::function<double(double)>& yOf, double k, double y0, double s) {
  const double offset = item.yOffsetPx * k;
  if (placementIs(item.barExtremaPlacement, kAbove)) return yOf(candle.high) + offset;
  if (placementIs(item.barExtremaPlacement, kBelow)) return yOf(candle.low) + offset;
  const bool above = placementIs(item.barBodyPlacement, kAbove);
  const bool below = !above && placementIs(item.barBodyPlacement, kBelow);
  if (!above && !below) return y0 + offset;
  const double yOpen = yOf(candle.open);
  const double yClose = yOf(candle.close);
  const double top = std::min(yOpen, yClose);
  const double bottom = std::max(yOpen, yClose);
  if (item.shape == Shape::text) {
    // A bare text keeps its own gap from the body; the bar scale plays no part.
    const double gap = std::max(std::abs(item.yOffsetPx), 4.0);
    const double half = std::max(0.5 * s, 4.0);
    return above ? top - half - gap : bottom + half + gap;
  }
  const double q = std::clamp(item.barBodyOutsideFraction, 0.0, 1.0);
  const double m = halfExtent(item.shape, s);
  const double p = (above ? top + m * (1.0 - 2.0 * q) : bottom - m * (1.0 - 2.0 * q)) + offset;
  // Never on the wrong side of the marker's own price.
  return above ? std::min(y0, p) : std::max(y0, p);
}

int JovVisualTextShapeGeometry::inlineDirection(const JovVisualTextShapeItem& item) {
  if (item.shape == Shape::text) return 0;
  if (placementIs(item.barExtremaPlacement, kAbove)) return -1;
  if (placementIs(item.barExtremaPlacement, kBelow)) return 1;
  if (placementIs(item.barBodyPlacement, kAbove)) return -1;
  if (placementIs(item.barBodyPlacement, kBelow)) return 1;
  if (item.yOffsetPx < 0.0) return -1;
  if (item.yOffsetPx > 0.0) return 1;
  if (item.shape == Shape::labelUp) return -1;
  if (item.shape == Shape::labelDown) return 1;
  return 0;
}

double JovVisualTextShapeGeometry::captionCenterY(JovVisualTextShape shape, double markerY, double s, int direction,
                                                  double captionHeight) {
  if (direction == 0) return markerY;
  return markerY + direction * (halfExtent(shape, s) + 5.0 + captionHeight / 2.0);
}

std::vector<QPainterPath> JovVisualTextShapeGeometry::outlines(JovVisualTextShape shape, QPointF c, double s) {
  const double g = baseSize(s);
  switch (shape) {
    case Shape::circle: {
      QPainterPath path;
      path.addEllipse(c, 0.6 * g, 0.6 * g);
      return {path};
    }
    case Shape::square: {
      QPainterPath path;
      path.addRect(QRectF(c.x() - 0.6 * g, c.y() - 0.6 * g, 1.2 * g, 1.2 * g));
      return {path};
    }
    case Shape::diamond:
      return {closedPath(c, g, {{0, -0.8}, {0.8, 0}, {0, 0.8}, {-0.8, 0}})};
    case Shape::triangleUp:
      return {closedPath(c, g, {{0, -1}, {0.9, 0.7}, {-0.9, 0.7}})};
    case Shape::triangleDown:
      return {closedPath(c, g, {{0, 1}, {0.9, -0.7}, {-0.9, -0.7}})};
    case Shape::arrowUp:
    case Shape::labelUp:
      return {closedPath(c, g,
                         {{0, -1}, {0.85, 0.15}, {0.32, 0.15}, {0.32, 1}, {-0.32, 1}, {-0.32, 0.15}, {-0.85, 0.15}})};
    case Shape::arrowDown:
    case Shape::labelDown:
      return {closedPath(
          c, g, {{0, 1}, {0.85, -0.15}, {0.32, -0.15}, {0.32, -1}, {-0.32, -1}, {-0.32, -0.15}, {-0.85, -0.15}})};
    case Shape::flag: {
      QPainterPath pole;
      pole.addRect(QRectF(QPointF(c.x() - 0.4 * g, c.y() - g), QPointF(c.x() - 0.25 * g, c.y() + g)));
      return {pole, closedPath(c, g, {{-0.25, -0.9}, {0.9, -0.55}, {-0.25, -0.2}})};
    }
    case Shape::icon:
    case Shape::text:
      return {};
  }
  return {};
}

}  // namespace kw
