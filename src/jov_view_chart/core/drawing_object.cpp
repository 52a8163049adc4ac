#include "jov_view_chart/core/drawing_object.h"

#include "jov_view_chart/core/enum_names.h"

#include <array>

namespace kw {

QString enumName(LineStyle value) {
  static constexpr std::array<const char16_t*, 3> kNames{u"solid", u"dashed", u"dotted"};
  return QStringLiteral("LineStyle.") + detail::enumNameAt(kNames, value);
}

QString enumName(DrawingToolbarActionId value) {
  static constexpr std::array<const char16_t*, 6> kNames{u"color", u"width", u"fontSize",
                                                         u"dashed", u"lock", u"delete"};
  return QStringLiteral("DrawingToolbarActionId.") + detail::enumNameAt(kNames, value);
}

std::vector<DrawingToolbarActionId> DrawingObject::toolbarActions() const {
  using enum DrawingToolbarActionId;
  return {color, width, dashed, lock, remove};
}

}  // namespace kw
