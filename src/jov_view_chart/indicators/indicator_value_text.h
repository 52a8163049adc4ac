#pragma once

#include <QString>

#include <optional>

namespace kw {

// The legend's number forms shared by the indicator kinds.
struct IndicatorValueText {
  // The value written with `decimals` fixed decimals and read back, as the
  // legend shows it; absent for a value that is absent or not finite.
  static std::optional<double> cut(std::optional<double> value, int decimals);
  // MathUtils::formatPrice at the precision, "--" for an absent value.
  static QString badge(std::optional<double> value, int pricePrecision);
};

}  // namespace kw
