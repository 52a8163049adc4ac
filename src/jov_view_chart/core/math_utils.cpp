#include "jov_view_chart/core/math_utils.h"

#include "foundation/number_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace kw {
namespace {

constexpr double kExponentFrom = 1e21;
constexpr double kSmallExponentBelow = 1e-6;

// Fixed digits of |value| with `decimals` fraction digits. The foundation's
// fixed notation stops at 1e21; those values are whole, so the exact
// expansion needs no rounding.
QString unsignedFixed(double magnitude, int decimals) {
  if (magnitude < kExponentFrom) return num::toStringAsFixed(magnitude, decimals);
  std::array<char, 400> buffer{};
  const auto result =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude, std::chars_format::fixed, decimals);
  return QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
}

}  // namespace

int MathUtils::decimalPlacesForValue(double value) {
  if (!std::isfinite(value) || std::fabs(value) >= kExponentFrom) return 0;
  const QString text = num::toStringAsFixed(value, kMaxValueDecimals);
  const qsizetype point = text.indexOf(u'.');
  if (point < 0) return 0;
  qsizetype end = text.size();
  while (end > point + 1 && text.at(end - 1) == u'0') --end;
  return static_cast<int>(end - point - 1);
}

QString MathUtils::groupedDecimal(int decimals, double value) {
  if (!std::isfinite(value)) return num::formatDouble(value);
  QString text = unsignedFixed(std::fabs(value), std::clamp(decimals, 0, 20));
  const qsizetype point = text.indexOf(u'.');
  for (qsizetype at = (point < 0 ? text.size() : point) - 3; at > 0; at -= 3) text.insert(at, u',');
  if (value < 0) text.prepend(u'-');
  return text;
}

QString MathUtils::formatPrice(int precision, double value) {
  return groupedDecimal(std::max(decimalPlacesForValue(value), precision), value);
}

QString MathUtils::formatPercent(double value) { return num::toStringAsFixed(value, 2); }

int MathUtils::priceDecimals(double value) {
  if (value == 0 || !std::isfinite(value)) return 0;
  const double magnitude = std::fabs(value);
  if (magnitude >= kExponentFrom) return 0;
  const QString text = num::formatDouble(magnitude);
  const qsizetype point = text.indexOf(u'.');
  if (magnitude >= kSmallExponentBelow) return point < 0 ? 0 : static_cast<int>(text.size() - point - 1);
  // "1.5e-7": the mantissa's fraction digits plus the exponent's places.
  const qsizetype exponent = text.indexOf(u'e');
  const int fraction = point < 0 ? 0 : static_cast<int>(exponent - point - 1);
  return fraction - text.mid(exponent + 1).toInt();
}

}  // namespace kw
