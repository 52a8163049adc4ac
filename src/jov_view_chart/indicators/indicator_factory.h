#pragma once

#include "jov_view_chart/core/indicators/indicator_renderer.h"

#include <QString>
#include <QStringList>

namespace kw {

// Makes the chart's indicators by name.
class IndicatorFactory {
 public:
  // Every accepted name, in the order they are matched.
  static const QStringList& names();
};

// A new renderer with its defaults for an exact, case-sensitive name
// ("Volume" and "VOL" alike); the coloured kinds take the default chart
// style's up and down colours. Throws kw::Error "Unknown indicator: <name>"
// for any other name.
IndicatorRendererPtr createIndicator(const QString& name);

}  // namespace kw
