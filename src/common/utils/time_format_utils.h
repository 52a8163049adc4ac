#pragma once

#include "jov_view_chart/core/time/jov_time_format.h"

#include <QString>

#include <vector>

namespace kw {

// One selectable date format: `id` is the stored setting, `label` the text
// shown in the picker, `pattern` the date pattern the formatters use.
struct AppTimeFormatOption {
  QString id;
  QString label;
  JovTimeFormat chartFormat;
  QString pattern;
};

// The user's date formats and the formatting of epoch timestamps with
// patterns in a time zone. Tokens: yyyy MMM MM dd HH hh mm ss a ZZZ ZZ; every
// other character is copied.
class AppTimeFormatUtils {
 public:
  static inline const QString kDefaultId = QStringLiteral("yyyy_mm_dd");

  // The four options, in picker order.
  static const std::vector<AppTimeFormatOption>& options();
  // A known id (trimmed, exact case), else "yyyy_mm_dd".
  static QString normalizeTimeFormatId(const QString& id);
  // The pattern with its date part replaced by the format's date pattern;
  // only which time fields it has is kept, not their order or separators.
  static QString resolvePattern(const QString& pattern, const QString& formatId);
  static QString resolveCrosshairPattern(const QString& formatId);
  static QString resolveAxisPattern(const QString& formatId);
  // Whether the pattern, outside quoted sections, has an hour, minute or second.
  static bool containsTimeToken(const QString& pattern);

  static QString formatTimestampExact(qint64 ms, const QString& pattern, const QString& timeZoneId);
  static QString formatTimestamp(qint64 ms, const QString& pattern, const QString& formatId,
                                 const QString& timeZoneId);
  static QString formatChartCrosshairTimestamp(qint64 intervalMs, const QString& pattern,
                                               const QString& timeZoneId, qint64 ms);
  static QString formatChartAxisTimestamp(bool intraday, bool major, const QString& pattern,
                                          const QString& timeZoneId, qint64 ms);

 private:
  static const AppTimeFormatOption& optionFor(const QString& formatId);
};

}  // namespace kw
