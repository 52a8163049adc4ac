#pragma once

#include "jov_view_chart/core/k_line_entity.h"
#include "jov_view_chart/core/time/jov_chart_time_zone.h"
#include "jov_view_chart/core/time/jov_time_axis_tick_spec.h"
#include "jov_view_chart/core/time/jov_time_label_context.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <vector>

namespace kw {

class JovChartLocalizations;

// The time-axis logic: the candle interval, times of slots beyond the data,
// the tick spacing, and ticks aligned, stepped and marked in the calendar of
// the zone their date-times are in (local, UTC or a located zone).
//
// Daylight saving: a wall time that falls in a gap moves past it by the
// gap's length, a wall time that occurs twice takes its first instant, and a
// calendar step that would not move forward steps by elapsed time instead,
// so every walk over ticks ends.
class TimeUtils {
 public:
  static constexpr qint64 kDefaultIntervalMs = 60'000;
  // Pairs of neighbouring candles, from the oldest, that the interval looks at.
  static constexpr int kIntervalPairs = 16;
  static constexpr double kMinTickSpacingPx = 72;
  static constexpr int kMaxAxisTicks = 500;
  // Tick times are kept within the range of calendar arithmetic (+-275,760 years).
  static constexpr qint64 kMaxTickTimestampMs = 8'640'000'000'000'000;

  // Spacing lengths: a month counts 30 days and a year 365 here only.
  static qint64 unitLengthMs(JovTimeAxisUnit unit);
  // The 21 tick spacings, in the order resolveTimeTickSpec tries them.
  static const std::array<JovTimeAxisTickSpec, 21>& tickTable();

  // The smallest positive gap between neighbouring candles among the first
  // 16 pairs, so that a hole in the data or a repeated candle does not
  // decide it; 60,000 when there is none.
  static qint64 resolveCandleIntervalMs(const std::vector<KLineEntity>& candles);
  // A candle's time; beyond either end the time the interval gives, with no
  // overflow; for no candles the clock's current time.
  static qint64 timestampForIndex(const std::vector<KLineEntity>& candles, qint64 index, qint64 intervalMs);
  // The first table entry whose ticks stand 72 px apart or cover the visible span;
  // spans of 300 days and more tick monthly, of 900 days and more yearly.
  static JovTimeAxisTickSpec resolveTimeTickSpec(qint64 intervalMs, qint64 visibleSpanMs, double candleWidth);

  // The latest tick boundary at or before the time, in the time's zone.
  // Days and weeks count from fixed epochs (1970-01-01, Monday 1969-12-29)
  // so that a two-day or two-week grid does not move as the view scrolls.
  static QDateTime alignToTick(const QDateTime& time, const JovTimeAxisTickSpec& spec);
  // Minutes and hours step by elapsed time, the other units by the calendar.
  static QDateTime advanceTick(const QDateTime& time, const JovTimeAxisTickSpec& spec);
  static bool isMajorTick(const QDateTime& time, const JovTimeAxisTickSpec& spec);
  // The ticks from the first tick not before firstMs to the last not after
  // lastMs, at most 500, placed in the zone, each with its label context.
  static std::vector<JovTimeLabelContext> axisTicks(qint64 firstMs, qint64 lastMs, qint64 intervalMs,
                                                    const JovTimeAxisTickSpec& spec, const JovChartTimeZone& zone);

  static QString defaultAxisLabel(const JovTimeLabelContext& context, const JovChartLocalizations& localizations);
  // "2024-03-15 14:30" and the like, with as much as the interval needs.
  static QString defaultCrosshairLabel(qint64 timestamp, qint64 intervalMs,
                                       const JovChartTimeZone& zone = JovChartTimeZone::local());
  // The month clamped into 1..12.
  static QString monthShortName(int month, const JovChartLocalizations& localizations);

  static QDateTime startOfWeek(const QDateTime& time);
  // A date-time in the same zone as `time` at these wall-clock parts,
  // seconds 0; parts out of range roll over as the calendar does.
  static QDateTime rebuildDateTimeLike(const QDateTime& time, int year, int month, int day, int hour = 0,
                                       int minute = 0);
  static QString twoDigits(int n);
};

}  // namespace kw
