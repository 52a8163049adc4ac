#pragma once

#include "jov_view_chart/core/time/jov_chart_time_zone.h"

#include <QDateTime>
#include <QString>

namespace kw {

enum class JovTimeAxisUnit { minute, hour, day, week, month, year };

// "minute", "hour", ...: what the application's label formatters read.
QString enumName(JovTimeAxisUnit unit);

// One tick or crosshair time handed to the chart style's label formatters.
struct JovTimeLabelContext {
  qint64 timestamp = 0;   // epoch milliseconds
  qint64 intervalMs = 0;  // the chart's candle interval
  JovTimeAxisUnit unit = JovTimeAxisUnit::minute;
  bool isMajor = false;
  // The chart style's zone, in which the tick was placed.
  JovChartTimeZone timeZone = JovChartTimeZone::local();

  // The timestamp resolved in the context's zone.
  QDateTime dateTime() const { return detail::JovChartTimeZoneSupport::resolveDateTime(timestamp, timeZone); }
};

}  // namespace kw
