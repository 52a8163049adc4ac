#include "services/transport/retry_after.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>

namespace kw {

namespace {

// Month names are English whatever the locale: Qt 6 parses formats with the
// C locale. The day name only repeats the date (and Qt would check it against
// 19yy for a two-digit year), so it is read past.
std::optional<qint64> httpDateMs(const QString& text, qint64 nowMs) {
  static const char* const kForms[] = {
      "dd MMM yyyy HH:mm:ss 'GMT'",  // IMF-fixdate, the form senders must use
      "dd-MMM-yy HH:mm:ss 'GMT'",    // RFC 850
      "MMM d HH:mm:ss yyyy",         // asctime, its padding blank folded away
  };
  const QString folded = text.simplified();
  const qsizetype dayNameEnd = folded.indexOf(u' ');
  if (dayNameEnd <= 0) return std::nullopt;
  const QString dayName = folded.left(dayNameEnd);
  const QString date = folded.mid(dayNameEnd + 1);
  for (const char* form : kForms) {
    // Only the asctime form has no comma after the day name.
    if (dayName.endsWith(u',') == (form == kForms[2])) continue;
    const QDateTime parsed = QDateTime::fromString(date, QString::fromLatin1(form));
    if (!parsed.isValid()) continue;
    QDateTime utc(parsed.date(), parsed.time(), QTimeZone::utc());
    // Qt reads a two-digit year as 19yy; HTTP means the latest such year
    // that is not more than 50 years ahead.
    if (form == kForms[1]) {
      const QDateTime limit = QDateTime::fromMSecsSinceEpoch(nowMs, QTimeZone::utc()).addYears(50);
      while (utc.addYears(100) <= limit) utc = utc.addYears(100);
    }
    return utc.toMSecsSinceEpoch();
  }
  return std::nullopt;
}

}  // namespace

std::optional<qint64> retryAfterMs(const QString& value, qint64 nowMs) {
  const QString text = value.trimmed();
  if (text.isEmpty()) return std::nullopt;
  const bool digits = std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
  if (digits) {
    // Beyond some 30 years a value saturates, so adding it to a clock cannot overflow.
    constexpr qint64 kMaxSeconds = 1'000'000'000;
    bool ok = false;
    const qint64 seconds = text.toLongLong(&ok);
    return (ok ? std::min(seconds, kMaxSeconds) : kMaxSeconds) * 1000;
  }
  const std::optional<qint64> at = httpDateMs(text, nowMs);
  if (!at) return std::nullopt;
  return std::max<qint64>(0, *at - nowMs);
}

}  // namespace kw
