#include "common/utils/time_format_utils.h"

#include "common/utils/time_zone_utils.h"
#include "jov_view_chart/core/time/jov_chart_time_zone.h"

#include <QRegularExpression>

#include <cstdlib>

namespace kw {
namespace {

constexpr qint64 kMinuteMs = 60'000;
constexpr qint64 kDayMs = 86'400'000;

AppTimeFormatOption makeOption(const char* id, const char* label, const char* pattern) {
  const QString p = QString::fromLatin1(pattern);
  return AppTimeFormatOption{QString::fromLatin1(id), QString::fromLatin1(label), JovTimeFormat{p, p}, p};
}

QString twoDigits(int value) { return QString::number(value).rightJustified(2, u'0'); }

QString offsetText(int offsetSeconds) {
  const int minutes = std::abs(offsetSeconds) / 60;
  return (offsetSeconds < 0 ? QStringLiteral("-") : QStringLiteral("+")) + twoDigits(minutes / 60) + u':' +
         twoDigits(minutes % 60);
}

}  // namespace

const std::vector<AppTimeFormatOption>& AppTimeFormatUtils::options() {
  static const std::vector<AppTimeFormatOption> list{
      makeOption("yyyy_mm_dd", "YYYY-MM-DD", "yyyy-MM-dd"),
      makeOption("mm_dd_yyyy", "MM/DD/YYYY", "MM/dd/yyyy"),
      makeOption("dd_mm_yyyy", "DD/MM/YYYY", "dd/MM/yyyy"),
      makeOption("english_date", "MMM DD, YYYY", "MMM dd, yyyy"),
  };
  return list;
}

QString AppTimeFormatUtils::normalizeTimeFormatId(const QString& id) {
  const QString trimmed = id.trimmed();
  for (const auto& option : options()) {
    if (option.id == trimmed) return option.id;
  }
  return kDefaultId;
}

const AppTimeFormatOption& AppTimeFormatUtils::optionFor(const QString& formatId) {
  const QString id = normalizeTimeFormatId(formatId);
  for (const auto& option : options()) {
    if (option.id == id) return option;
  }
  return options().front();
}

QString AppTimeFormatUtils::resolvePattern(const QString& pattern, const QString& formatId) {
  const AppTimeFormatOption& option = optionFor(formatId);
  const bool hasDate = pattern.contains(u'y') || pattern.contains(u'M') || pattern.contains(u'd');
  const bool hasHour = pattern.contains(QLatin1String("HH")) || pattern.contains(QLatin1String("hh"));
  const bool hasMinute = pattern.contains(QLatin1String("mm"));
  const bool hasSecond = pattern.contains(QLatin1String("ss"));
  const bool hasTime = hasHour || hasMinute || hasSecond;
  if (!hasDate && hasTime) return pattern;
  if (!hasTime) return option.pattern;

  QString result = option.pattern;
  if (hasHour) {
    result += pattern.contains(QLatin1String("hh")) ? QStringLiteral(" hh") : QStringLiteral(" HH");
    if (hasMinute) result += QStringLiteral(":mm");
    if (hasSecond) {
      if (!hasMinute) result += QStringLiteral(":00");
      result += QStringLiteral(":ss");
    }
  } else if (hasMinute) {
    result += QStringLiteral(" 00:mm");
    if (hasSecond) result += QStringLiteral(":ss");
  } else {
    result += QStringLiteral(" 00:00:ss");
  }
  return result;
}

QString AppTimeFormatUtils::resolveCrosshairPattern(const QString& formatId) {
  return resolvePattern(QStringLiteral("yyyy-MM-dd HH:mm:ss"), formatId);
}

QString AppTimeFormatUtils::resolveAxisPattern(const QString& formatId) {
  const QString id = normalizeTimeFormatId(formatId);
  if (id == QLatin1String("mm_dd_yyyy")) return QStringLiteral("MM/dd");
  if (id == QLatin1String("dd_mm_yyyy")) return QStringLiteral("dd/MM");
  if (id == QLatin1String("english_date")) return QStringLiteral("MMM dd");
  return QStringLiteral("MM-dd");
}

bool AppTimeFormatUtils::containsTimeToken(const QString& pattern) {
  static const QRegularExpression quoted(QStringLiteral("'[^']*'"));
  QString unquoted = pattern;
  unquoted.remove(quoted);
  return unquoted.contains(u'H') || unquoted.contains(u'h') || unquoted.contains(u'm') || unquoted.contains(u's');
}

QString AppTimeFormatUtils::formatTimestampExact(qint64 ms, const QString& pattern, const QString& timeZoneId) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const JovChartTimeZone zone = AppTimeZoneUtils::resolveTimeZone(timeZoneId);
  const QDateTime local = detail::JovChartTimeZoneSupport::resolveDateTime(ms, zone);
  const QDate date = local.date();
  const QTime time = local.time();

  QString out;
  out.reserve(pattern.size() + 16);
  const auto startsWith = [&](qsizetype at, QLatin1String token) {
    return QStringView(pattern).mid(at).startsWith(token);
  };
  for (qsizetype i = 0; i < pattern.size();) {
    if (startsWith(i, QLatin1String("yyyy"))) {
      out += QString::number(date.year()).rightJustified(4, u'0');
      i += 4;
    } else if (startsWith(i, QLatin1String("MMM"))) {
      out += QLatin1String(kMonths[date.month() - 1]);
      i += 3;
    } else if (startsWith(i, QLatin1String("MM"))) {
      out += twoDigits(date.month());
      i += 2;
    } else if (startsWith(i, QLatin1String("ZZZ"))) {
      out += zone.abbreviationForTimestamp(ms);
      i += 3;
    } else if (startsWith(i, QLatin1String("ZZ"))) {
      out += offsetText(local.offsetFromUtc());
      i += 2;
    } else if (startsWith(i, QLatin1String("dd"))) {
      out += twoDigits(date.day());
      i += 2;
    } else if (startsWith(i, QLatin1String("HH"))) {
      out += twoDigits(time.hour());
      i += 2;
    } else if (startsWith(i, QLatin1String("hh"))) {
      const int hour = time.hour() % 12;
      out += twoDigits(hour == 0 ? 12 : hour);
      i += 2;
    } else if (startsWith(i, QLatin1String("mm"))) {
      out += twoDigits(time.minute());
      i += 2;
    } else if (startsWith(i, QLatin1String("ss"))) {
      out += twoDigits(time.second());
      i += 2;
    } else if (pattern.at(i) == u'a') {
      out += time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
      i += 1;
    } else {
      out += pattern.at(i);
      i += 1;
    }
  }
  return out;
}

QString AppTimeFormatUtils::formatTimestamp(qint64 ms, const QString& pattern, const QString& formatId,
                                            const QString& timeZoneId) {
  return formatTimestampExact(ms, resolvePattern(pattern, formatId), timeZoneId);
}

QString AppTimeFormatUtils::formatChartCrosshairTimestamp(qint64 intervalMs, const QString& pattern,
                                                          const QString& timeZoneId, qint64 ms) {
  if (containsTimeToken(pattern) || intervalMs >= kDayMs) return formatTimestampExact(ms, pattern, timeZoneId);
  const QString timePattern = intervalMs < kMinuteMs ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm");
  return formatTimestampExact(ms, pattern, timeZoneId) + u' ' + formatTimestampExact(ms, timePattern, timeZoneId);
}

QString AppTimeFormatUtils::formatChartAxisTimestamp(bool intraday, bool major, const QString& pattern,
                                                     const QString& timeZoneId, qint64 ms) {
  if (intraday && !major && !containsTimeToken(pattern)) {
    return formatTimestampExact(ms, QStringLiteral("HH:mm"), timeZoneId);
  }
  return formatTimestampExact(ms, pattern, timeZoneId);
}

}  // namespace kw
