#pragma once

#include <QString>

namespace kw {

// The chart's number texts. Every fixed-decimal text rounds the exact binary
// value of the double, exact ties away from zero (0.125 at 2 decimals is
// "0.13"), as the foundation's fixed notation does.
class MathUtils {
 public:
  // Most decimals decimalPlacesForValue counts.
  static constexpr int kMaxValueDecimals = 10;

  // Significant decimals of the value within ten places: 0.000123 gives 6,
  // 0.1 + 0.2 gives 1, 1e-11 gives 0. Not finite, or 1e21 and beyond
  // (always whole), gives 0.
  static int decimalPlacesForValue(double value);

  // Exactly `decimals` (0..20) fraction digits, thousands grouped with ","
  // and "." as the point: 12345.678 at 2 gives "12,345.68". A negative value
  // keeps its sign even when its digits round to zero ("-0.00"); -0.0 shows
  // none. NaN and the infinities give "NaN", "Infinity", "-Infinity".
  static QString groupedDecimal(int decimals, double value);

  // groupedDecimal with max(decimalPlacesForValue(value), precision) decimals.
  static QString formatPrice(int precision, double value);

  // Two decimals, no grouping, no percent sign: 12.5 gives "12.50".
  static QString formatPercent(double value);

  // Decimals written in a price's own text, for axis decimals and the
  // price-axis width: 0 for 0 and values that are not finite; from 1e-6 to
  // below 1e21 the characters after the point of the shortest text that
  // reads back (100 gives 1, 12.34 gives 2); below 1e-6 the decimals of its
  // positional form (1.5e-7 is 0.00000015: 8); from 1e21 on 0.
  static int priceDecimals(double value);
};

}  // namespace kw
