#include "jov_view_chart/core/time/time_utils.h"

#include "foundation/scheduler.h"
#include "jov_view_chart/core/enum_names.h"
#include "jov_view_chart/core/jov_chart_localizations.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace kw {
namespace {

using Unit = JovTimeAxisUnit;

constexpr qint64 kDayMs = 86'400'000;
constexpr qint64 kMinutesPerDay = 1440;
// Larger steps only come from callers that are wrong; they must still not
// overflow the calendar arithmetic.
constexpr int kMaxStep = 1'000'000;
constexpr qint64 kMonthlySpanMs = 25'920'000'000;  // 300 days
constexpr qint64 kYearlySpanMs = 77'760'000'000;   // 900 days

constexpr std::array<const char16_t*, 6> kUnitNames{u"minute", u"hour", u"day", u"week", u"month", u"year"};

qint64 saturatingAdd(qint64 a, qint64 b) {
  qint64 sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

qint64 saturatingMul(qint64 a, qint64 b) {
  qint64 product = 0;
  if (!__builtin_mul_overflow(a, b, &product)) return product;
  return (a < 0) == (b < 0) ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

qint64 floorMod(qint64 n, qint64 m) {
  const qint64 r = n % m;
  return r < 0 ? r + m : r;
}

int stepOf(const JovTimeAxisTickSpec& spec) { return std::clamp(spec.step, 1, kMaxStep); }

// The instant `ms` in the same zone as `like`.
QDateTime atInstantLike(const QDateTime& like, qint64 ms) {
  switch (like.timeSpec()) {
    case Qt::LocalTime:
      return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
    case Qt::UTC:
      return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    case Qt::OffsetFromUTC:
      return QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, like.offsetFromUtc());
    case Qt::TimeZone:
      return QDateTime::fromMSecsSinceEpoch(ms, like.timeZone());
  }
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

// The first instant at which the zone of `like` shows this wall time; a
// wall time inside a gap is read with the offset before the gap, which puts
// it past the gap by the gap's length. Assumes at most one transition within
// a day of the wall time, as every zone of the database has.
QDateTime wallTimeLike(const QDateTime& like, const QDate& date, const QTime& time) {
  const QDateTime wall(date, time, Qt::UTC);
  if (!wall.isValid()) return {};
  const qint64 wallMs = wall.toMSecsSinceEpoch();
  const int before = atInstantLike(like, saturatingAdd(wallMs, -kDayMs)).offsetFromUtc();
  const int after = atInstantLike(like, saturatingAdd(wallMs, kDayMs)).offsetFromUtc();
  std::optional<qint64> first;
  for (const int offset : {before, after}) {
    const qint64 candidate = saturatingAdd(wallMs, -qint64(offset) * 1000);
    if (atInstantLike(like, candidate).offsetFromUtc() != offset) continue;
    if (!first || candidate < *first) first = candidate;
  }
  return atInstantLike(like, first.value_or(saturatingAdd(wallMs, -qint64(before) * 1000)));
}

// Every local conversion reads the zone's rules again (a file check each
// time), a few per tick. Over a span of days with one offset at its ends
// and middle, ticks placed at that fixed offset land where local ones do:
// alignment reaches back at most a few days and every wall time is read
// a day either side, all inside the checked stretch, and no zone changes
// its offset twice within a week.
QDateTime startOfTicks(qint64 first, qint64 last, const JovTimeAxisTickSpec& spec, const JovChartTimeZone& zone) {
  constexpr qint64 kMaxFixedSpanMs = 4 * kDayMs;
  constexpr qint64 kReachMs = 5 * kDayMs;
  QDateTime start = detail::JovChartTimeZoneSupport::resolveDateTime(first, zone);
  if (zone.kind() != JovTimeZoneKind::local || spec.unit > Unit::day || !start.isValid() ||
      last - first > kMaxFixedSpanMs) {
    return start;
  }
  const int offset = start.offsetFromUtc();
  for (const qint64 at : {saturatingAdd(first, -kReachMs), first + (last - first) / 2, saturatingAdd(last, kReachMs)}) {
    if (detail::JovChartTimeZoneSupport::offsetForTimestamp(at, zone) != offset) return start;
  }
  return QDateTime::fromMSecsSinceEpoch(first, Qt::OffsetFromUTC, offset);
}

}  // namespace

QString enumName(JovTimeAxisUnit unit) { return detail::enumNameAt(kUnitNames, unit); }

qint64 TimeUtils::unitLengthMs(JovTimeAxisUnit unit) {
  switch (unit) {
    case Unit::minute:
      return 60'000;
    case Unit::hour:
      return 3'600'000;
    case Unit::day:
      return kDayMs;
    case Unit::week:
      return 7 * kDayMs;
    case Unit::month:
      return 30 * kDayMs;
    case Unit::year:
      return 365 * kDayMs;
  }
  return 60'000;
}

const std::array<JovTimeAxisTickSpec, 21>& TimeUtils::tickTable() {
  static constexpr std::array<JovTimeAxisTickSpec, 21> table{{
      {Unit::minute, 1},  {Unit::minute, 2},  {Unit::minute, 3}, {Unit::minute, 5}, {Unit::minute, 10},
      {Unit::minute, 15}, {Unit::minute, 30}, {Unit::hour, 1},   {Unit::hour, 2},   {Unit::hour, 4},
      {Unit::hour, 6},    {Unit::hour, 12},   {Unit::day, 1},    {Unit::day, 2},    {Unit::day, 3},
      {Unit::week, 1},    {Unit::week, 2},    {Unit::month, 1},  {Unit::month, 3},  {Unit::month, 6},
      {Unit::year, 1},
  }};
  return table;
}

qint64 TimeUtils::resolveCandleIntervalMs(const std::vector<KLineEntity>& candles) {
  // The first two candles alone would take a gap in the data or a repeated
  // candle for the interval; the smallest gap of a few pairs does not.
  std::optional<qint64> smallest;
  const size_t pairs = std::min<size_t>(candles.size() > 0 ? candles.size() - 1 : 0, kIntervalPairs);
  for (size_t i = 0; i < pairs; ++i) {
    const qint64 a = candles[i].timestamp;
    const qint64 b = candles[i + 1].timestamp;
    // |a - b| without overflow: the gap of two int64 values fits in uint64.
    const quint64 gap = a > b ? quint64(a) - quint64(b) : quint64(b) - quint64(a);
    if (gap == 0 || gap > quint64(std::numeric_limits<qint64>::max())) continue;
    if (!smallest || qint64(gap) < *smallest) smallest = qint64(gap);
  }
  return smallest.value_or(kDefaultIntervalMs);
}

qint64 TimeUtils::timestampForIndex(const std::vector<KLineEntity>& candles, qint64 index, qint64 intervalMs) {
  if (candles.empty()) return clock().nowMs();
  const auto length = static_cast<qint64>(candles.size());
  if (index >= 0 && index < length) return candles[static_cast<size_t>(index)].timestamp;
  if (index < 0) return saturatingAdd(candles.front().timestamp, saturatingMul(intervalMs, index));
  return saturatingAdd(candles.back().timestamp, saturatingMul(intervalMs, index - length + 1));
}

JovTimeAxisTickSpec TimeUtils::resolveTimeTickSpec(qint64 intervalMs, qint64 visibleSpanMs, double candleWidth) {
  const qint64 interval = std::max<qint64>(intervalMs, 1);
  const qint64 span = std::max(visibleSpanMs, interval);
  JovTimeAxisTickSpec chosen = tickTable().back();
  for (const JovTimeAxisTickSpec& entry : tickTable()) {
    const double tickMs = double(entry.step) * double(unitLengthMs(entry.unit));
    const double candlesPerTick = std::max(std::round(tickMs / double(interval)), 1.0);
    if (candlesPerTick * candleWidth >= kMinTickSpacingPx || tickMs >= double(span)) {
      chosen = entry;
      break;
    }
  }
  if (span >= kYearlySpanMs && chosen.unit != Unit::year) return {Unit::year, 1};
  if (span >= kMonthlySpanMs && chosen.unit < Unit::month) return {Unit::month, 1};
  return chosen;
}

QDateTime TimeUtils::alignToTick(const QDateTime& time, const JovTimeAxisTickSpec& spec) {
  if (!time.isValid()) return time;
  const int step = stepOf(spec);
  const QDate date = time.date();
  const QTime clock = time.time();
  switch (spec.unit) {
    case Unit::minute:
      return wallTimeLike(time, date, QTime(clock.hour(), clock.minute() - clock.minute() % step));
    case Unit::hour:
      return wallTimeLike(time, date, QTime(clock.hour() - clock.hour() % step, 0));
    case Unit::day: {
      static const QDate epoch(1970, 1, 1);
      const qint64 n = epoch.daysTo(date);
      return wallTimeLike(time, epoch.addDays(n - floorMod(n, step)), QTime(0, 0));
    }
    case Unit::week: {
      static const QDate epochMonday(1969, 12, 29);
      const qint64 weeks = epochMonday.daysTo(date.addDays(1 - date.dayOfWeek())) / 7;
      return wallTimeLike(time, epochMonday.addDays(7 * (weeks - floorMod(weeks, step))), QTime(0, 0));
    }
    case Unit::month:
      return rebuildDateTimeLike(time, date.year(), step * ((date.month() - 1) / step) + 1, 1);
    case Unit::year:
      return rebuildDateTimeLike(time, date.year() - int(floorMod(date.year() - 1970, step)), 1, 1);
  }
  return time;
}

QDateTime TimeUtils::advanceTick(const QDateTime& time, const JovTimeAxisTickSpec& spec) {
  if (!time.isValid()) return time;
  const int step = stepOf(spec);
  const QDate date = time.date();
  QDateTime next;
  switch (spec.unit) {
    case Unit::minute:
    case Unit::hour:
      next = time.addMSecs(step * unitLengthMs(spec.unit));
      break;
    case Unit::day:
      next = rebuildDateTimeLike(time, date.year(), date.month(), date.day() + step);
      break;
    case Unit::week:
      next = rebuildDateTimeLike(time, date.year(), date.month(), date.day() + 7 * step);
      break;
    case Unit::month:
      next = rebuildDateTimeLike(time, date.year(), date.month() + step, 1);
      break;
    case Unit::year:
      next = rebuildDateTimeLike(time, date.year() + step, 1, 1);
      break;
  }
  if (!next.isValid() || next.toMSecsSinceEpoch() <= time.toMSecsSinceEpoch()) {
    next = time.addMSecs(step * unitLengthMs(spec.unit));
  }
  return next;
}

bool TimeUtils::isMajorTick(const QDateTime& time, const JovTimeAxisTickSpec& spec) {
  const QDate date = time.date();
  switch (spec.unit) {
    case Unit::minute:
    case Unit::hour:
      return time.time().hour() == 0 && time.time().minute() == 0;
    case Unit::day:
      return date.day() == 1;
    case Unit::week:
      return date.day() <= 7;
    case Unit::month:
      return date.month() == 1;
    case Unit::year:
      return true;
  }
  return false;
}

std::vector<JovTimeLabelContext> TimeUtils::axisTicks(qint64 firstMs, qint64 lastMs, qint64 intervalMs,
                                                      const JovTimeAxisTickSpec& spec, const JovChartTimeZone& zone) {
  std::vector<JovTimeLabelContext> ticks;
  const qint64 first = std::clamp(firstMs, -kMaxTickTimestampMs, kMaxTickTimestampMs);
  const qint64 last = std::clamp(lastMs, -kMaxTickTimestampMs, kMaxTickTimestampMs);
  if (first > last) return ticks;
  QDateTime tick = alignToTick(startOfTicks(first, last, spec, zone), spec);
  for (int guard = 0; tick.isValid() && tick.toMSecsSinceEpoch() < first && guard < kMaxAxisTicks; ++guard) {
    tick = advanceTick(tick, spec);
  }
  while (tick.isValid() && tick.toMSecsSinceEpoch() <= last && ticks.size() < size_t(kMaxAxisTicks)) {
    ticks.push_back({tick.toMSecsSinceEpoch(), intervalMs, spec.unit, isMajorTick(tick, spec), zone});
    tick = advanceTick(tick, spec);
  }
  return ticks;
}

QString TimeUtils::defaultAxisLabel(const JovTimeLabelContext& context, const JovChartLocalizations& localizations) {
  const QDateTime time = context.dateTime();
  const QDate date = time.date();
  const QString year = QString::number(date.year());
  switch (context.unit) {
    case Unit::minute:
    case Unit::hour:
      if (!context.isMajor) return twoDigits(time.time().hour()) + u':' + twoDigits(time.time().minute());
      if (date.month() == 1 && date.day() == 1) return year + u'-' + twoDigits(date.month()) + u'-' + twoDigits(1);
      return twoDigits(date.month()) + u'-' + twoDigits(date.day());
    case Unit::day:
      if (!context.isMajor) return twoDigits(date.day());
      return date.month() == 1 ? year : monthShortName(date.month(), localizations);
    case Unit::week:
      if (!context.isMajor) return QString::number(date.month()) + u'/' + QString::number(date.day());
      return date.month() == 1 ? year : monthShortName(date.month(), localizations);
    case Unit::month:
      return context.isMajor ? year : monthShortName(date.month(), localizations);
    case Unit::year:
      return year;
  }
  return year;
}

QString TimeUtils::defaultCrosshairLabel(qint64 timestamp, qint64 intervalMs, const JovChartTimeZone& zone) {
  const QDateTime time = detail::JovChartTimeZoneSupport::resolveDateTime(timestamp, zone);
  const QDate date = time.date();
  QString text = QString::number(date.year()) + u'-' + twoDigits(date.month());
  if (intervalMs >= 28 * kDayMs) return text;
  text += u'-' + twoDigits(date.day());
  if (intervalMs >= kDayMs) return text;
  text += u' ' + twoDigits(time.time().hour()) + u':' + twoDigits(time.time().minute());
  if (intervalMs >= 60'000) return text;
  return text + u':' + twoDigits(time.time().second());
}

QString TimeUtils::monthShortName(int month, const JovChartLocalizations& localizations) {
  return localizations.monthShortNames().value(std::clamp(month, 1, 12) - 1);
}

QDateTime TimeUtils::startOfWeek(const QDateTime& time) {
  const QDate date = time.date();
  return rebuildDateTimeLike(time, date.year(), date.month(), date.day() - date.dayOfWeek() + 1);
}

QDateTime TimeUtils::rebuildDateTimeLike(const QDateTime& time, int year, int month, int day, int hour, int minute) {
  const qint64 minutes = qint64(hour) * 60 + minute;
  const qint64 dayShift = (minutes - floorMod(minutes, kMinutesPerDay)) / kMinutesPerDay;
  const qint64 minuteOfDay = floorMod(minutes, kMinutesPerDay);
  const QDate date = QDate(year, 1, 1).addMonths(month - 1).addDays(qint64(day) - 1 + dayShift);
  return wallTimeLike(time, date, QTime(int(minuteOfDay / 60), int(minuteOfDay % 60)));
}

QString TimeUtils::twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

}  // namespace kw
