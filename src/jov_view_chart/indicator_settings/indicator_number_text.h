#pragma once

#include <QString>

#include <optional>

namespace kw {

// The numbers typed into the indicator settings: the trimmed text must be
// plain digits (a period) or a plain decimal with one point at most (a
// real). Signs, exponents, hex, "inf" and "nan" never read as values.
struct IndicatorNumberText {
  // A period within IndicatorPeriod's range, else none.
  static std::optional<int> period(const QString& text);
  // A finite real, else none; "2.", ".5" and "2.5" read.
  static std::optional<double> real(const QString& text);
  // The field text of a real: shortest round trip, always with a fraction ("2.0").
  static QString formatReal(double value);
};

}  // namespace kw
