#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace kw {

// How far a quick backtest looks back for a candle interval: whole days or
// whole months.
struct QuickReplayRule {
  int days = 0;
  int months = 0;

  bool operator==(const QuickReplayRule&) const = default;
};

// The interval is trimmed and compared with its case.
QuickReplayRule resolveIntervalDateRule(const QString& interval);

// Moves a date by whole calendar months (the day kept, but at most the
// target month's last day), then by whole calendar days.
QDate shiftDateByRule(QDate date, int dayDelta, int monthDelta);

// Local midnight and local 23:59:59.999 of the date. A zone whose clocks
// skip midnight on that day starts at its first hour.
QDateTime startOfDay(QDate date);
QDateTime endOfDay(QDate date);

struct QuickReplayRange {
  qint64 startTimeMs = 0;
  qint64 endTimeMs = 0;

  bool operator==(const QuickReplayRange&) const = default;
};

// From local midnight of the looked-back day to today 23:59:59.999 local
// time, nowMs being the current time. Days are calendar days: a
// daylight-saving change inside the range moves no boundary off midnight.
QuickReplayRange resolveQuickReplayRange(const QString& interval, qint64 nowMs);

}  // namespace kw
