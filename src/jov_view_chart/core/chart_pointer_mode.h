#pragma once

#include <QString>

#include <optional>

namespace kw {

// How the pointer acts on a chart: a crosshair, or a plain mouse pointer.
enum class ChartPointerMode { crosshair, mouse };

QString enumName(ChartPointerMode value);
// Exact match of the member name, letter case included.
std::optional<ChartPointerMode> parseChartPointerMode(const QString& name);

}  // namespace kw
