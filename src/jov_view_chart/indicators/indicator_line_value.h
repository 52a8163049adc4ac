#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace kw {

// The value of one indicator line at one candle as its legend shows it:
// "(6)" or "UP", the value (absent before the line starts, outside the
// series or when not finite) and the line's colour.
struct IndicatorLineValue {
  QString label;
  std::optional<double> value{};
  QColor color;

  bool operator==(const IndicatorLineValue&) const = default;
};

}  // namespace kw
