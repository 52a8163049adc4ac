#include "jov_view_chart/core/drawing/drawing_object.h"

#include "jov_view_chart/core/drawing/drawing_geometry.h"
#include "jov_view_chart/core/enum_names.h"

#include <array>

namespace kw {

QString enumName(LineStyle value) {
  static constexpr std::array<const char16_t*, 3> kNames{u"solid", u"dashed", u"dotted"};
  return QStringLiteral("LineStyle.") + detail::enumNameAt(kNames, value);
}

QString enumName(DrawingToolbarActionId value) {
  static constexpr std::array<const char16_t*, 6> kNames{u"color",  u"width", u"fontSize",
                                                         u"dashed", u"lock",  u"delete"};
  return QStringLiteral("DrawingToolbarActionId.") + detail::enumNameAt(kNames, value);
}

std::vector<DrawingToolbarActionId> DrawingObject::toolbarActions() const {
  using enum DrawingToolbarActionId;
  return {color, width, dashed, lock, remove};
}

}  // namespace kw

namespace kw {

std::optional<QPointF> DrawingObject::canvas(ChartDataPoint point, const ToScreen& toScreen) const {
  if (mapper_) return DrawingGeometry::toCanvas(*mapper_, point);
  if (!toScreen || !DrawingGeometry::usable(point)) return std::nullopt;
  const QPointF at = toScreen(point.index, point.price);
  if (!DrawingGeometry::usable(at)) return std::nullopt;
  return at;
}

std::optional<QPointF> DrawingObject::mapped(ChartDataPoint point) const {
  if (!mapper_) return std::nullopt;
  return DrawingGeometry::toCanvas(*mapper_, point);
}

std::vector<DrawingToolbarActionId> DrawingObject::actionsWithoutDashed() {
  using enum DrawingToolbarActionId;
  return {color, width, lock, remove};
}

}  // namespace kw
