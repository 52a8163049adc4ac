#pragma once

#include "jov_view_chart/core/time/jov_chart_time_zone.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace kw {

// One selectable time zone, labelled like "(UTC+8) Asia / Shanghai".
struct AppTimeZoneOption {
  QString id;
  QString label;
  JovChartTimeZone zone;
};

// The time-zone setting: its normalisation, its chart zone and the picker's list.
class AppTimeZoneUtils {
 public:
  static inline const QString kDefaultId = QStringLiteral("Asia/Shanghai");

  // "UTC", an id the time-zone database holds, else "Asia/Shanghai".
  static QString normalizeTimeZoneId(const QString& id);
  // UTC for "UTC", the IANA zone of a known id, else Asia/Shanghai.
  static JovChartTimeZone resolveTimeZone(const QString& id);
  // "(UTC+0) UTC" first, then every zone by its offset now, ties by label;
  // built once, at first use.
  static const std::vector<AppTimeZoneOption>& supportedOptions();
  // The same list with each zone's offset at atMs (a UTC timestamp).
  static std::vector<AppTimeZoneOption> buildOptions(qint64 atMs);
  // The option of one id of that list, labelled with its offset at atMs;
  // none for an id the list does not hold.
  static std::optional<AppTimeZoneOption> optionFor(const QString& id, qint64 atMs);

  // "+8", "-3:30", "+0".
  static QString offsetLabel(int offsetSeconds);
  // America/New_York gives "America / New York".
  static QString humanizeId(const QString& id);
};

}  // namespace kw
