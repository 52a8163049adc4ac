#include "common/utils/number_format_utils.h"

#include "foundation/number_format.h"
#include "jov_view_chart/core/math_utils.h"

#include <QRegularExpression>
#include <QStringList>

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

std::optional<int> NumberFormatUtils::decimalsOfStep(double step) {
  if (!std::isfinite(step) || !(step > 0)) return std::nullopt;
  // Through the decimal text: 0.1 is not a power of ten in binary.
  QString text = num::toStringAsFixed(step, 12);
  while (text.endsWith(u'0')) text.chop(1);
  const qsizetype point = text.indexOf(u'.');
  if (point < 0) return 0;
  const int decimals = int(text.size() - point - 1);
  // A step below 1e-12 reads as 0 at 12 decimals: the widest form then.
  return decimals == 0 && step < 1 ? 12 : decimals;
}

QString NumberFormatUtils::formatFigure(double value, std::optional<int> decimals, int fallbackDecimals) {
  if (decimals) return formatThousands(value, *decimals, {}, false);
  return formatThousands(value, fallbackDecimals);
}

bool NumberFormatUtils::isDollarAsset(const QString& asset) {
  static const QStringList kDollars = {QStringLiteral("USDT"), QStringLiteral("USDC"), QStringLiteral("USD"),
                                       QStringLiteral("BUSD"), QStringLiteral("FDUSD"), QStringLiteral("TUSD"),
                                       QStringLiteral("DAI")};
  return kDollars.contains(asset.trimmed().toUpper());
}

QString NumberFormatUtils::formatAmount(double value, const QString& asset) {
  const int decimals = isDollarAsset(asset) ? 2 : 4;
  // Rounded before grouping so that a tiny loss reads "0.00", not "-0.00".
  const double rounded = std::round(value * std::pow(10.0, decimals)) / std::pow(10.0, decimals);
  return formatThousands(rounded == 0 ? 0.0 : rounded, decimals, {}, false);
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
