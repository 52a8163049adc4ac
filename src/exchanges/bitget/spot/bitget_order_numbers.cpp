#include "exchanges/bitget/spot/bitget_order_numbers.h"

#include <QLocale>

#include <cmath>

namespace kw::bitget {

namespace {

QString withoutTrailingZeros(QString text) {
  if (!text.contains(u'.')) return text;
  while (text.endsWith(u'0')) text.chop(1);
  if (text.endsWith(u'.')) text.chop(1);
  return text;
}

}  // namespace

std::optional<double> readDouble(const Value& v) {
  if (v.isNumber()) return v.toDouble();
  if (!v.isString()) return std::nullopt;
  bool ok = false;
  const double parsed = v.stringRef().trimmed().toDouble(&ok);
  if (!ok) return std::nullopt;
  return parsed;
}

std::optional<qint64> readInt(const Value& v) {
  if (v.isNull()) return std::nullopt;
  if (v.isInt()) return v.toInt();
  if (v.isNumber()) {
    const double d = v.toDouble();
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return std::nullopt;
    return qint64(std::trunc(d));
  }
  const QString text = v.isString() ? v.stringRef().trimmed() : QString();
  bool ok = false;
  const qint64 parsed = text.toLongLong(&ok);
  if (!ok) return std::nullopt;
  return parsed;
}

double truncateDecimals(int scale, double x) {
  if (!std::isfinite(x) || scale < 0) return x;
  double factor = 1;
  for (int i = 0; i < scale; ++i) factor *= 10;
  return std::trunc(x * factor) / factor;
}

std::optional<int> decimalsFromStep(double step) {
  if (!(step > 0)) return std::nullopt;
  const QString text = withoutTrailingZeros(QString::number(step, 'f', 16));
  const qsizetype dot = text.indexOf(u'.');
  return dot < 0 ? 0 : int(text.size() - dot - 1);
}

Value toTextKeyedMap(const Value& v) { return v.isMap() ? v.shallowCopy() : Value::map(); }

QString formatSpotNumber(double x) {
  if (!std::isfinite(x)) return QStringLiteral("0");
  QString text = QString::number(x, 'g', QLocale::FloatingPointShortest);
  if (text.contains(u'e') || text.contains(u'E')) text = QString::number(x, 'f', 16);
  return withoutTrailingZeros(text);
}

}  // namespace kw::bitget
