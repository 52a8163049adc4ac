#pragma once

#include <QString>

namespace kw {

// The drawing toolbar's pictures in the chart's resources. Each is drawn
// square; a picture narrower or lower than its box keeps to the middle of it.
namespace DrawingToolbarIcons {

inline QString path(const char* name) {
  return QStringLiteral("assets/svg/toolbar_") + QLatin1String(name) + QStringLiteral(".svg");
}

}  // namespace DrawingToolbarIcons

}  // namespace kw
