#include "exchanges/bybit/market/bybit_order_numbers.h"

#include "foundation/number_format.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kw::bybit {

int decimalsFromStep(double step) {
  // A symbol's prices are stepped one after another by its one step: the
  // last step's decimals are kept.
  static thread_local double lastStep = std::numeric_limits<double>::quiet_NaN();
  static thread_local int lastDecimals = 0;
  if (step == lastStep) return lastDecimals;
  const QString text = orderNumberText(step);
  int decimals = 0;
  // Steps finer than 12 decimals are written as 0: their decimals are
  // those of the magnitude.
  if (text == u"0" && step > 0 && std::isfinite(step)) {
    decimals = -static_cast<int>(std::floor(std::log10(step) + 1e-9));
  } else {
    const qsizetype point = text.indexOf(u'.');
    decimals = point < 0 ? 0 : static_cast<int>(text.size() - point - 1);
  }
  lastStep = step;
  lastDecimals = decimals;
  return decimals;
}

double truncateDecimals(double value, int decimals) {
  if (!std::isfinite(value) || decimals < 0) return value;
  double scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  return std::trunc(value * scale) / scale;
}

double floorToStep(double value, double step) {
  if (!(step > 0)) return value;
  const double floored = std::floor(value / step + 1e-9) * step;
  if (!std::isfinite(floored)) return floored;
  const int decimals = decimalsFromStep(step);
  return truncateDecimals(floored + std::pow(10.0, -decimals) * 1e-6, decimals);
}

QString orderNumberText(double value) {
  // At most 15 significant digits, all a double holds: 64240.1 is written
  // "64240.1", not the "64240.099999999999" twelve fixed decimals give.
  const double magnitude = std::abs(value);
  const int wholeDigits = magnitude >= 1 ? int(std::floor(std::log10(magnitude))) + 1 : 0;
  QString text = num::toStringAsFixed(value, std::clamp(15 - wholeDigits, 0, 12));
  if (text.contains(u'.')) {
    while (text.endsWith(u'0')) text.chop(1);
    if (text.endsWith(u'.')) text.chop(1);
  }
  return text == u"-0" ? QStringLiteral("0") : text;
}

std::optional<int> expectedTriggerDirection(const QString& message) {
  const QString lower = message.toLower();
  if (lower.contains(u"expect rising")) return 1;
  if (lower.contains(u"expect falling")) return 2;
  return std::nullopt;
}

}  // namespace kw::bybit
