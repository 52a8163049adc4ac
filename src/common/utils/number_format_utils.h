#pragma once

#include "foundation/value.h"

#include <QString>

namespace kw {

// Number texts of the lists, depth views and strategy windows.
class NumberFormatUtils {
 public:
  // "1.5K", "-2.5M", "3B"; below a thousand, 4 decimals with zeros trimmed.
  static QString formatCompact(double value);
  // Fixed-point text with `decimals` decimals and "," between thousands.
  static QString formatThousands(double value, int decimals, const QString& suffix = {},
                                 bool trimTrailingZeros = true, bool useGrouping = true);
  // Plain decimal text without exponent ("1e-7" gives 0.0000001); a text
  // that is no number comes back unchanged.
  static QString formatPlain(const Value& value);
};

}  // namespace kw
