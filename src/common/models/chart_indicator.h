#pragma once

#include <QString>

namespace kw {

// One indicator shown on a chart: the renderer kind that draws it (an
// option matches only its exact kind, e.g. "VolumeRenderer") and the
// indicator name it was made from.
struct ChartIndicator {
  QString rendererType;
  QString name;
  bool operator==(const ChartIndicator&) const = default;
};

}  // namespace kw
