#include "jov_view_chart/drawing/shapes/arrow_mark_object.h"

#include "jov_view_chart/core/drawing/drawing_geometry.h"
#include "jov_view_chart/core/enum_names.h"
#include "jov_view_chart/drawing/drawing_painting.h"

#include <QPainter>

#include <algorithm>
#include <array>

namespace kw {

QString enumName(ArrowMarkDirection value) {
  static constexpr std::array<const char16_t*, 2> kNames{u"up", u"down"};
  return QStringLiteral("ArrowMarkDirection.") + detail::enumNameAt(kNames, value);
}

ArrowMarkObject::Geometry ArrowMarkObject::buildGeometry(QPointF tip, double strokeWidth,
                                                         ArrowMarkDirection direction) {
  const double s = std::clamp(3 * strokeWidth + 17, 17.0, 30.0);
  const double k = direction == ArrowMarkDirection::up ? 1 : -1;
  const double x = tip.x();
  const double y1 = tip.y() + 0.48 * s * k;
  const double y2 = y1 + 0.6 * s * k;
  QPainterPath path(tip);
  path.lineTo(x - 0.44 * s, y1);
  path.lineTo(x - 0.2 * s, y1);
  path.lineTo(x - 0.2 * s, y2);
  path.lineTo(x + 0.2 * s, y2);
  path.lineTo(x + 0.2 * s, y1);
  path.lineTo(x + 0.44 * s, y1);
  path.closeSubpath();
  return {path, path.boundingRect()};
}

bool ArrowMarkObject::hitTest(double index, double price) const {
  const std::optional<QPointF> pointer = mapped({index, price});
  const std::optional<QPointF> tip = mapped(start());
  if (!pointer || !tip) return false;
  const Geometry geometry = buildGeometry(*tip, strokeWidth(), direction_);
  return geometry.path.contains(*pointer) || geometry.bounds.adjusted(-6, -6, 6, 6).contains(*pointer);
}

void ArrowMarkObject::paint(QPainter& canvas, const ToScreen& toScreen) {
  const std::optional<QPointF> tip = this->canvas(start(), toScreen);
  if (!tip) return;
  const Geometry geometry = buildGeometry(*tip, strokeWidth(), direction_);
  canvas.fillPath(geometry.path, color);
  QPen outline(color, 0.22 * strokeWidth());
  outline.setCapStyle(Qt::FlatCap);
  outline.setJoinStyle(Qt::MiterJoin);
  canvas.strokePath(geometry.path, outline);
  finishPaint(canvas, toScreen);
}

}  // namespace kw
