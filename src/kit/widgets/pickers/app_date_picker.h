#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

namespace kw {

// The day arithmetic of the date picker. A date-only date is a local day at
// midnight. Days are kept within the years 1 ... 9999, the span the picker's
// calendar pages through and its ten-character text can show.
class AppDatePicker {
 public:
  static inline const QDate kFirstSupportedDay{1, 1, 1};
  static inline const QDate kLastSupportedDay{9999, 12, 31};

  // min when date is before min, max when after max, else date.
  static QDateTime clampDate(const QDateTime& date, const QDateTime& min, const QDateTime& max);
  // The local midnight of date's day, kept within the supported days; an
  // invalid date stays invalid.
  static QDateTime dateOnly(const QDateTime& date);
  // The date-only date clamped between the earlier and the later of a and b
  // (both date-only too).
  static QDateTime normalizePickerDate(const QDateTime& date, const QDateTime& a, const QDateTime& b);
  // Same year, month and day.
  static bool isSameDate(const QDateTime& a, const QDateTime& b);
  // "yyyy-MM-dd", the year padded to four digits: always ten characters
  // (empty for an invalid date).
  static QString formatDate(const QDateTime& date);
  // A local date from milliseconds since 1970: invalid for NaN and
  // infinities, a supported bound beyond the supported days.
  static QDateTime fromMillis(double milliseconds);

  // The dates one opening of the picker works with.
  struct Span {
    QDateTime first;
    QDateTime last;
    QDateTime initial;
    bool operator==(const Span&) const = default;
  };
  // The opening's first, last and initial day: each date-only and
  // normalised into the span of first and last. An invalid bound leaves
  // that side open (the supported end); an invalid value gives today.
  static Span pickerSpan(const QDateTime& value, const QDateTime& first, const QDateTime& last);
};

}  // namespace kw
