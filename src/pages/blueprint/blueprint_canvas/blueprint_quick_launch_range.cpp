#include "pages/blueprint/blueprint_canvas/blueprint_quick_launch_range.h"

#include <QDateTime>
#include <QTime>

#include <algorithm>

namespace kw {

QuickReplayRule resolveIntervalDateRule(const QString& interval) {
  const QString i = interval.trimmed();
  if (i == u"1m") return {.days = 3};
  if (i == u"5m") return {.days = 15};
  if (i == u"15m") return {.months = 1};
  if (i == u"30m") return {.months = 3};
  if (i == u"1h") return {.months = 6};
  if (i == u"4h" || i == u"1d") return {.months = 12};
  return {.months = 1};
}

QDate shiftDateByRule(QDate date, int dayDelta, int monthDelta) {
  if (monthDelta != 0) {
    const int count = date.year() * 12 + (date.month() - 1) + monthDelta;
    int year = count / 12;
    int month = count % 12;
    if (month < 0) {
      month += 12;
      year -= 1;
    }
    const QDate first(year, month + 1, 1);
    date = QDate(year, month + 1, std::min(date.day(), first.daysInMonth()));
  }
  if (dayDelta != 0) date = date.addDays(dayDelta);
  return date;
}

QDateTime startOfDay(QDate date) { return date.startOfDay(Qt::LocalTime); }

QDateTime endOfDay(QDate date) { return QDateTime(date, QTime(23, 59, 59, 999), Qt::LocalTime); }

QuickReplayRange resolveQuickReplayRange(const QString& interval, qint64 nowMs) {
  const QDate today = QDateTime::fromMSecsSinceEpoch(nowMs, Qt::LocalTime).date();
  const QuickReplayRule rule = resolveIntervalDateRule(interval);
  // Calendar days, not 24-hour steps: across a daylight-saving change a
  // fixed step would land the start on the wrong day.
  const QDate startDay = shiftDateByRule(today, -rule.days, -rule.months);
  return {.startTimeMs = startOfDay(startDay).toMSecsSinceEpoch(), .endTimeMs = endOfDay(today).toMSecsSinceEpoch()};
}

}  // namespace kw
