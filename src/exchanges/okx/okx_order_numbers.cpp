#include "exchanges/okx/okx_order_numbers.h"

#include "foundation/number_format.h"

#include <algorithm>
#include <cmath>

namespace kw::okx {

QString plainNumberText(double value) {
  if (std::isfinite(value) && value == std::round(value) && std::fabs(value) < 9.0e15) {
    return num::formatInt(static_cast<qint64>(value));
  }
  return num::formatDouble(value);
}

int stepDecimals(double step) {
  const QString text = num::formatDouble(step);
  const qsizetype exponent = text.indexOf(QLatin1String("e-"));
  if (exponent >= 0) return text.mid(exponent + 2).toInt();
  const qsizetype point = text.indexOf(u'.');
  return point < 0 ? 0 : static_cast<int>(text.size() - point - 1);
}

double floorToStep(double value, double step) {
  if (!(step > 0) || !std::isfinite(value)) return value;
  const double quotient = value / step;
  const double nearest = std::round(quotient);
  const double whole = std::fabs(quotient - nearest) <= 1e-9 * std::max(1.0, std::fabs(quotient))
                           ? nearest
                           : std::floor(quotient);
  return whole * step;
}

QString formatByStep(double value, double step) {
  if (!(step > 0)) return plainNumberText(value);
  const double floored = floorToStep(value, step);
  const int decimals = stepDecimals(step);
  if (decimals < 1) return num::formatInt(static_cast<qint64>(std::round(floored)));
  QString text = num::toStringAsFixed(floored, decimals);
  if (text.contains(u'.')) {
    while (text.endsWith(u'0')) text.chop(1);
    if (text.endsWith(u'.')) text.chop(1);
  }
  return text;
}

QString normalizeClientId(const QString& id) {
  QString out;
  out.reserve(id.size());
  for (const QChar c : id) {
    const char16_t u = c.unicode();
    if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')) out.append(c);
  }
  return out.size() > 32 ? out.right(32) : out;
}

}  // namespace kw::okx
