#include "exchanges/binance/market/binance_step_rounding.h"

#include "foundation/number_format.h"

#include <algorithm>
#include <cmath>

namespace kw::binance {

namespace {

constexpr double kStepTolerance = 1e-8;
constexpr int kMaxTextDecimals = 12;
constexpr int kFallbackDecimals = 4;

double powerOfTen(int decimals) {
  double power = 1.0;
  for (int i = 0; i < decimals; ++i) power *= 10.0;
  return power;
}

QString withoutTrailingZeros(QString text) {
  if (!text.contains(QLatin1Char('.'))) return text;
  while (text.endsWith(QLatin1Char('0'))) text.chop(1);
  if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  return text;
}

// Both roundings: the nearest multiple when the value sits on one, else the
// neighbour in the rounding direction.
double roundToStep(double value, double step, bool up) {
  if (!(step > 0.0) || !std::isfinite(value)) return value;
  const int decimals = decimalsFromStep(step);
  const double v = truncateDecimals(decimals + 8, value);
  const double ratio = v / step;
  double multiple = std::round(ratio);
  if (std::fabs(ratio - multiple) > kStepTolerance) multiple = up ? std::ceil(ratio) : std::floor(ratio);
  double result = multiple * step;
  if (!up && result - v > kStepTolerance * step) result -= step;
  if (up && v - result > kStepTolerance * step) result += step;
  if (result < 0.0) result = 0.0;
  return truncateDecimals(decimals, result);
}

}  // namespace

int decimalsFromStep(double step) {
  const QString text = fmtNum(step);
  const qsizetype point = text.lastIndexOf(QLatin1Char('.'));
  return point < 0 ? 0 : int(text.size() - point - 1);
}

double truncateDecimals(int decimals, double value) {
  if (!std::isfinite(value) || decimals < 0) return value;
  const double power = powerOfTen(decimals);
  double scaled = value * power;
  const double nearest = std::round(scaled);
  // The product of a decimal and a power of ten is off by a few units in the
  // last place; 1e-9 of a unit is far below any decimal the text shows.
  if (std::fabs(scaled - nearest) <= 1e-9 * std::fmax(1.0, std::fabs(nearest))) scaled = nearest;
  return std::trunc(scaled) / power;
}

double floorToStep(double value, double step) { return roundToStep(value, step, false); }

double ceilToStep(double value, double step) { return roundToStep(value, step, true); }

QString fmtNum(double value) {
  if (!std::isfinite(value)) return {};
  if (value == 0.0) return QStringLiteral("0");
  for (int decimals = 0; decimals <= kMaxTextDecimals; ++decimals) {
    const QString text = num::toStringAsFixed(value, decimals);
    if (num::tryParseDouble(text) == value) return text;
  }
  return withoutTrailingZeros(num::toStringAsFixed(value, kMaxTextDecimals));
}

QString decimalText(double value, int decimals) {
  if (!std::isfinite(value)) return {};
  if (value == 0.0) return QStringLiteral("0");
  return withoutTrailingZeros(num::toStringAsFixed(value, std::clamp(decimals, 0, 20)));
}

std::optional<double> quantizePriceToTick(std::optional<double> tick, double price) {
  if (!std::isfinite(price)) return std::nullopt;
  if (price <= 0.0) return price;
  return tick ? floorToStep(price, *tick) : truncateDecimals(kFallbackDecimals, price);
}

}  // namespace kw::binance
