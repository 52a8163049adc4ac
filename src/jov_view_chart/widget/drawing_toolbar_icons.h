#pragma once

#include <QString>

namespace kw {

// The drawing toolbar's pictures in the chart's resources.
namespace DrawingToolbarIcons {

inline QString path(const char* name) {
  return QStringLiteral(":/assets/chart_toolbar/") + QLatin1String(name) + QStringLiteral(".svg");
}

}  // namespace DrawingToolbarIcons

}  // namespace kw
