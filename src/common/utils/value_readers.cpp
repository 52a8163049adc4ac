#include "common/utils/value_readers.h"

#include "foundation/json_writer.h"
#include "foundation/number_format.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cmath>
#include <string_view>

namespace kw::value_readers {

namespace {

// Date-time text in the ISO forms the exchange and our rows use; a blank
// between date and time counts as "T", no zone as local time.
std::optional<qint64> parseDateTimeMs(const QString& text) {
  QString iso = text;
  if (iso.size() > 10 && iso.at(10) == QLatin1Char(' ')) iso[10] = QLatin1Char('T');
  const QDateTime parsed = QDateTime::fromString(iso, Qt::ISODateWithMs);
  if (!parsed.isValid()) return std::nullopt;
  return parsed.toMSecsSinceEpoch();
}

}  // namespace

QString valueText(const Value& value) {
  if (value.isNull()) return {};
  if (value.isString()) return value.stringRef();
  return json::writeText(value);
}

// The system's own number text form; QString::toDouble costs several times
// as much, which a 1,500-candle answer feels.
std::optional<double> toDouble(const Value& value) {
  if (value.isNumber()) return value.toDouble();
  if (!value.isString()) return std::nullopt;
  return num::tryParseDouble(value.stringRef());
}

double asDouble(const Value& value) { return toDouble(value).value_or(0.0); }

std::optional<double> positiveNumber(const Value& value) {
  const std::optional<double> number = toDouble(value);
  if (!number || !std::isfinite(*number) || !(*number > 0)) return std::nullopt;
  return number;
}

std::optional<qint64> toInt(const Value& value) {
  if (value.isInt()) return value.toInt();
  if (value.isNumber()) {
    const double truncated = std::trunc(value.toDouble());
    // Out of range or not finite: no integer, as for unreadable text.
    if (!std::isfinite(truncated) || std::fabs(truncated) >= 9.2e18) return std::nullopt;
    return static_cast<qint64>(truncated);
  }
  if (value.isNull()) return std::nullopt;
  bool ok = false;
  const qint64 parsed = valueText(value).trimmed().toLongLong(&ok);
  if (!ok) return std::nullopt;
  return parsed;
}

qint64 parseTimeToInt(const Value& value) {
  if (const auto integer = toInt(value)) return *integer;
  if (!value.isString()) return 0;
  return parseDateTimeMs(value.stringRef().trimmed()).value_or(0);
}

qint64 isoDateTimeMs(const QString& text) {
  // The shape's shortest text is "yyyy-MM-dd HH:mm", a '-' after its four
  // digits: numbers (times in epoch ms) end here, before the expression.
  if (text.size() < 16 || text.at(4) != u'-') return 0;
  static const QRegularExpression shape(QStringLiteral(
      "^\\d{4}-\\d{2}-\\d{2}[T ]\\d{2}:\\d{2}(:\\d{2}(\\.\\d{1,9})?)?(Z|[+-]\\d{2}(:?\\d{2})?)?$"));
  if (!shape.match(text).hasMatch()) return 0;
  return parseDateTimeMs(text).value_or(0);
}

bool toBool(const Value& value) {
  if (value.isBool()) return value.toBool();
  if (value.isNumber()) return value.toDouble() != 0.0;
  const QString text = valueText(value).trimmed().toLower();
  return text == QLatin1String("true") || text == QLatin1String("1");
}

std::optional<double> parseNumeric(const Value& value) {
  if (value.isNull()) return std::nullopt;
  if (value.isNumber()) return value.toDouble();
  const QString trimmed = valueText(value).trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  static const QRegularExpression run(QStringLiteral("[+-]?\\d*\\.?\\d+(?:[eE][+-]?\\d+)?"));
  const QRegularExpressionMatch match = run.match(trimmed);
  if (!match.hasMatch()) return std::nullopt;
  QString number = match.captured(0);
  if (number.startsWith(u'+')) number.remove(0, 1);
  // ".5" and "-.5" take a leading zero for the strict reader.
  if (number.startsWith(u'.')) number.prepend(u'0');
  if (number.startsWith(QLatin1String("-."))) number.insert(1, u'0');
  const QByteArray ascii = number.toLatin1();
  return num::parseDecimalAscii(std::string_view(ascii.constData(), size_t(ascii.size())));
}

}  // namespace kw::value_readers
