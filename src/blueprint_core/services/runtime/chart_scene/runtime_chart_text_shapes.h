#pragma once
// Markers and labels at a bar: the plotchar node ("chart.plotchar": shape
// markers and a text above or below the bar or at a price), the shapes
// node ("chart.shapes": a shape with optional text and price rows moved as
// one group) and the text node ("chart.text": a number at its price). Also
// the marker locations, placements and shape styles the order plots share.
#include "blueprint_core/services/runtime/chart_scene/blueprint_runtime_chart_extension.h"
#include "foundation/value.h"

#include <QString>

#include <optional>
#include <vector>

namespace kw::runtime {

// How one marker looks.
struct ChartShapeStyle {
  QString color;
  QString shape;
  double size = 12.0;
  std::optional<QString> textColor;
};

// Where a marker stands: its bar time and price.
struct ChartMarkerPlacement {
  bool absolute = false;
  qint64 timeMs = 0;
  double price = 0.0;
};

Value evaluateChartPlotChar(const ChartNodeCall& call);
Value evaluateChartShape(const ChartNodeCall& call);
Value evaluateChartText(const ChartNodeCall& call);

// "<fallback> <value>", either alone when the other is blank.
QString composeChartTextLabel(const std::optional<QString>& fallback, const std::optional<QString>& value);
// "abovebar", "belowbar" or "absolute" from their synonyms, any case and
// spacing; other words come back lower-cased without spaces.
QString normalizeChartMarkerLocation(const Value& raw, const QString& fallback);
// A marker at the current bar moved `barOffset` bars later: at the bar's
// high ("belowbar": low) or, for "absolute", the value input at the bar
// (the default price when unwired), plus `priceOffset`. Nothing when no
// close exists and the location is not "absolute".
std::optional<ChartMarkerPlacement> resolveChartMarkerPlacement(const QString& location, qint64 stepTimeMs,
                                                                qint64 barOffset, Value& state, const Value& valueInput,
                                                                bool valueConnected, std::optional<double> defaultPrice,
                                                                double priceOffset);
// A marker at the bar nearest to a time, at its high or low; without bar
// times (or "absolute") at the time and the price given.
ChartMarkerPlacement resolveChartMarkerPlacementAtTimestamp(qint64 timeMs, const QString& location, Value& state,
                                                            double price);

// A style from a "chartShapeStyle"-like map, a shape name or nothing.
ChartShapeStyle resolveChartShapeStyleInput(const QString& color, const QString& defaultShape,
                                            const std::optional<QString>& fallbackTextColor, const Value& raw,
                                            double size);
// One style per list element, else the one style of the value; never empty.
std::vector<ChartShapeStyle> resolveChartShapeStylesInput(const QString& color, const Value& raw, double size,
                                                          const std::optional<QString>& fallbackTextColor = {});
// {"kind": "chartShapeStyle", "shape", "color", "size", "textColor" when
// not blank}.
Value buildChartShapeStyleOutput(const QString& color, const QString& shape, const std::optional<QString>& textColor,
                                 double size);

}  // namespace kw::runtime
