/*
 * Reduces date-times to local days and keeps them within bounds. pickerSpan builds on
 * normalizePickerDate, which strips the time with dateOnly before clampDate compares, so a time of
 * day cannot push a day over a bound.
 */
#include "kit/widgets/pickers/app_date_picker.h"

#include "foundation/scheduler.h"

#include <QTime>

#include <cmath>

namespace kw {

QDateTime AppDatePicker::clampDate(const QDateTime& date, const QDateTime& min, const QDateTime& max) {
  // Bounds that cross give the lower one, as kitClamp does.
  const QDateTime capped = date > max ? max : date;
  return capped < min ? min : capped;
}

QDateTime AppDatePicker::dateOnly(const QDateTime& date) {
  if (!date.isValid()) return {};
  // The day is read after converting to local time: 23:30 UTC is already the next day at UTC+2.
  QDate day = date.toLocalTime().date();
  if (day < kFirstSupportedDay) day = kFirstSupportedDay;
  if (day > kLastSupportedDay) day = kLastSupportedDay;
  return QDateTime(day, QTime(0, 0), Qt::LocalTime);
}

QDateTime AppDatePicker::normalizePickerDate(const QDateTime& date, const QDateTime& a, const QDateTime& b) {
  const QDateTime d = dateOnly(date);
  // Bounds given in reverse order work the same, since they are sorted here.
  const QDateTime lo = dateOnly(std::min(a, b));
  const QDateTime hi = dateOnly(std::max(a, b));
  return clampDate(d, lo, hi);
}

bool AppDatePicker::isSameDate(const QDateTime& a, const QDateTime& b) {
  // Two invalid dates count as the same; an invalid and a valid one differ.
  if (!a.isValid() || !b.isValid()) return a.isValid() == b.isValid();
  return a.toLocalTime().date() == b.toLocalTime().date();
}

QString AppDatePicker::formatDate(const QDateTime& date) {
  if (!date.isValid()) return {};
  const QDate day = date.toLocalTime().date();
  // Padding fixes the width: 5 March of year 7 gives 0007-03-05.
  return QStringLiteral("%1-%2-%3")
      .arg(day.year(), 4, 10, QLatin1Char('0'))
      .arg(day.month(), 2, 10, QLatin1Char('0'))
      .arg(day.day(), 2, 10, QLatin1Char('0'));
}

QDateTime AppDatePicker::fromMillis(double milliseconds) {
  if (!std::isfinite(milliseconds)) return {};
  // The bounds are worked out once, on the first call, in the local time zone of that moment.
  static const double first = static_cast<double>(QDateTime(kFirstSupportedDay, QTime(0, 0)).toMSecsSinceEpoch());
  static const double last =
      static_cast<double>(QDateTime(kLastSupportedDay, QTime(23, 59, 59, 999)).toMSecsSinceEpoch());
  // Clamped before the cast, because converting a double outside qint64's range is undefined.
  const double kept = std::max(first, std::min(milliseconds, last));
  return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(kept));
}

AppDatePicker::Span AppDatePicker::pickerSpan(const QDateTime& value, const QDateTime& first,
                                              const QDateTime& last) {
  const QDateTime lower = first.isValid() ? first : QDateTime(kFirstSupportedDay, QTime(0, 0), Qt::LocalTime);
  const QDateTime upper = last.isValid() ? last : QDateTime(kLastSupportedDay, QTime(0, 0), Qt::LocalTime);
  Span span;
  span.first = normalizePickerDate(lower, lower, upper);
  span.last = normalizePickerDate(upper, lower, upper);
  const QDateTime shown = value.isValid() ? value : QDateTime::fromMSecsSinceEpoch(clock().nowMs());
  // Today is clamped as well: when last is an earlier day, the picker starts on last.
  span.initial = normalizePickerDate(shown, span.first, span.last);
  return span;
}

}  // namespace kw
