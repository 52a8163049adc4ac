#include "common/utils/number_format_utils.h"

#include "foundation/number_format.h"
#include "jov_view_chart/core/math_utils.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kw {

QString NumberFormatUtils::formatThousands(double value, int decimals, const QString& suffix, bool trimTrailingZeros,
                                           bool useGrouping) {
  const int digits = std::clamp(decimals, 0, 20);
  QString text =
      useGrouping ? MathUtils::groupedDecimal(digits, value) : num::toStringAsFixed(std::fabs(value), digits);
  if (!useGrouping && value < 0) text.prepend(u'-');
  if (trimTrailingZeros && digits > 0 && text.contains(u'.')) {
    static const QRegularExpression trailing(QStringLiteral("\\.?0+$"));
    text.remove(trailing);
  }
  return text + suffix;
}

QString NumberFormatUtils::formatCompact(double value) {
  const double magnitude = std::fabs(value);
  if (magnitude >= 1e9) return formatThousands(value / 1e9, 2, QStringLiteral("B"));
  if (magnitude >= 1e6) return formatThousands(value / 1e6, 2, QStringLiteral("M"));
  if (magnitude >= 1e3) return formatThousands(value / 1e3, 2, QStringLiteral("K"));
  return formatThousands(value, 4);
}

QString NumberFormatUtils::formatPlain(const Value& value) {
  QString text;
  if (value.isInt()) {
    text = num::formatInt(value.toInt());
  } else if (value.isReal()) {
    text = num::formatDouble(value.toDouble());
  } else if (value.isString()) {
    text = value.stringRef();
  } else if (!value.isNull()) {
    text = value.debugString();
  }
  text = text.trimmed();
  if (text.isEmpty()) return {};

  double number = 0.0;
  if (value.isNumber()) {
    number = value.toDouble();
  } else {
    const auto parsed = num::tryParseDouble(text);
    if (!parsed) return text;
    number = *parsed;
  }
  if (!std::isfinite(number)) return text;
  if (number == std::round(number)) {
    if (std::fabs(number) < 9.2e18) return num::formatInt(static_cast<qint64>(number));
    return QString::number(number, 'f', 0);
  }
  if (text.contains(u'e') || text.contains(u'E')) text = num::toStringAsFixed(number, 16);
  if (text.contains(u'.')) {
    static const QRegularExpression zeros(QStringLiteral("0+$"));
    static const QRegularExpression point(QStringLiteral("\\.$"));
    text.remove(zeros);
    text.remove(point);
  }
  return text;
}

}  // namespace kw
