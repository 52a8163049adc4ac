#include "jov_view_chart/widget/quick_trade/quick_trade_amount.h"

#include "jov_view_chart/core/math_utils.h"

#include <QRegularExpression>

#include <cmath>

namespace kw {

QString QuickTradeAmount::format(double amount) {
  if (!std::isfinite(amount)) amount = 0;
  QString text = MathUtils::groupedDecimal(MathUtils::decimalPlacesForValue(amount), amount);
  if (text.contains(QLatin1Char('.'))) {
    static const QRegularExpression trailingZeros(QStringLiteral("\\.?0+$"));
    text.remove(trailingZeros);
  }
  return text;
}

std::optional<double> QuickTradeAmount::parse(const QString& text) {
  static const QRegularExpression plain(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)$"));
  // Commas only between whole thousands groups of the integer part.
  static const QRegularExpression grouped(QStringLiteral("^[+-]?\\d{1,3}(,\\d{3})+(\\.\\d*)?$"));
  QString trimmed = text.trimmed();
  if (trimmed.contains(QLatin1Char(','))) {
    if (!grouped.match(trimmed).hasMatch()) return std::nullopt;
    trimmed.remove(QLatin1Char(','));
  }
  if (!plain.match(trimmed).hasMatch()) return std::nullopt;
  bool ok = false;
  const double value = trimmed.toDouble(&ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

double QuickTradeAmount::accepted(double amount) {
  return std::isfinite(amount) && amount > 0 ? amount : 0;
}

std::optional<double> QuickTradeAmount::typed(const QString& text) {
  if (text.trimmed().isEmpty()) return 0.0;
  const std::optional<double> value = parse(text);
  if (!value) return std::nullopt;
  return accepted(*value);
}

double QuickTradeAmount::stepped(double amount, int direction) {
  return accepted(amount + (direction < 0 ? -kStep : kStep));
}

double QuickTradeAmount::settled(const QString& text, double inForce) {
  const std::optional<double> value = typed(text);
  return value ? *value : accepted(inForce);
}

}  // namespace kw
