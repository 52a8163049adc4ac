#pragma once

#include "foundation/value.h"

#include <QString>

#include <optional>

namespace kw {

// Number texts of the lists, depth views and strategy windows.
class NumberFormatUtils {
 public:
  // "1.5K", "-2.5M", "3B"; below a thousand, 4 decimals with zeros trimmed.
  static QString formatCompact(double value);
  // Fixed-point text with `decimals` decimals and "," between thousands.
  static QString formatThousands(double value, int decimals, const QString& suffix = {},
                                 bool trimTrailingZeros = true, bool useGrouping = true);
  // The decimals of a step such as a tick or a lot step (0.01 gives 2, 0.5
  // gives 1, 10 gives 0); none for a step that is not a positive number.
  static std::optional<int> decimalsOfStep(double step);
  // A shown price or size, the one form every screen uses: "," between
  // thousands, exactly `decimals` decimals (the symbol's tick or step gives
  // them), else `fallbackDecimals` with trailing zeros dropped.
  static QString formatFigure(double value, std::optional<int> decimals, int fallbackDecimals = 6);
  // An amount of an asset (a balance, a margin, a profit): grouped, in cents
  // (2 decimals) for a dollar-pegged asset, else 4 decimals, zeros kept.
  static QString formatAmount(double value, const QString& asset);
  // USDT, USDC, USD, BUSD, FDUSD, TUSD, DAI in any case and white space.
  static bool isDollarAsset(const QString& asset);
  // Plain decimal text without exponent ("1e-7" gives 0.0000001); a text
  // that is no number comes back unchanged.
  static QString formatPlain(const Value& value);
};

}  // namespace kw
