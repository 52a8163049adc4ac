#include "common/utils/time_zone_utils.h"

#include "foundation/scheduler.h"

#include <QStringList>

#include <algorithm>
#include <cstdlib>

namespace kw {

namespace {

QString zoneLabel(const QString& id, int offsetSeconds) {
  return QStringLiteral("(UTC") + AppTimeZoneUtils::offsetLabel(offsetSeconds) + QStringLiteral(") ") +
         AppTimeZoneUtils::humanizeId(id);
}

AppTimeZoneOption utcOption() {
  return AppTimeZoneOption{QStringLiteral("UTC"), QStringLiteral("(UTC+0) UTC"), JovChartTimeZone::utc()};
}

}  // namespace

QString AppTimeZoneUtils::normalizeTimeZoneId(const QString& id) {
  const QString trimmed = id.trimmed();
  if (trimmed == QLatin1String("UTC")) return trimmed;
  if (!trimmed.isEmpty() && detail::JovChartTimeZoneSupport::isSupportedTimeZone(trimmed)) return trimmed;
  return kDefaultId;
}

JovChartTimeZone AppTimeZoneUtils::resolveTimeZone(const QString& id) {
  const QString trimmed = id.trimmed();
  if (trimmed == QLatin1String("UTC")) return JovChartTimeZone::utc();
  if (!trimmed.isEmpty() && detail::JovChartTimeZoneSupport::isSupportedTimeZone(trimmed)) {
    return JovChartTimeZone::iana(trimmed);
  }
  // Without a time-zone database there is no Shanghai either: show UTC
  // rather than fail every formatting call.
  if (!detail::JovChartTimeZoneSupport::isSupportedTimeZone(kDefaultId)) return JovChartTimeZone::utc();
  return JovChartTimeZone::iana(kDefaultId);
}

QString AppTimeZoneUtils::offsetLabel(int offsetSeconds) {
  const int totalMinutes = std::abs(offsetSeconds) / 60;
  QString text = (offsetSeconds < 0 ? QStringLiteral("-") : QStringLiteral("+")) + QString::number(totalMinutes / 60);
  if (totalMinutes % 60 != 0) text += u':' + QString::number(totalMinutes % 60).rightJustified(2, u'0');
  return text;
}

QString AppTimeZoneUtils::humanizeId(const QString& id) {
  QStringList parts;
  for (const QString& part : id.split(u'/')) {
    QStringList words;
    for (const QString& word : part.split(u'_')) {
      words << (word.isEmpty() ? word : word.left(1).toUpper() + word.mid(1).toLower());
    }
    parts << words.join(u' ');
  }
  return parts.join(QStringLiteral(" / "));
}

const std::vector<AppTimeZoneOption>& AppTimeZoneUtils::supportedOptions() {
  static const std::vector<AppTimeZoneOption> options = buildOptions(clock().nowMs());
  return options;
}

std::vector<AppTimeZoneOption> AppTimeZoneUtils::buildOptions(qint64 atMs) {
  struct Entry {
    int offsetMinutes;
    AppTimeZoneOption option;
  };
  std::vector<Entry> entries;
  for (const QString& id : detail::JovChartTimeZoneSupport::supportedTimeZoneIds()) {
    if (id == QLatin1String("UTC")) continue;
    const JovChartTimeZone zone = JovChartTimeZone::iana(id);
    const int offset = detail::JovChartTimeZoneSupport::offsetForTimestamp(atMs, zone);
    entries.push_back({offset / 60, AppTimeZoneOption{id, zoneLabel(id, offset), zone}});
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.offsetMinutes != b.offsetMinutes) return a.offsetMinutes < b.offsetMinutes;
    return a.option.label < b.option.label;
  });
  std::vector<AppTimeZoneOption> list;
  list.reserve(entries.size() + 1);
  list.push_back(utcOption());
  for (auto& e : entries) list.push_back(std::move(e.option));
  return list;
}

std::optional<AppTimeZoneOption> AppTimeZoneUtils::optionFor(const QString& id, qint64 atMs) {
  if (id == QLatin1String("UTC")) return utcOption();
  if (id.isEmpty() || !detail::JovChartTimeZoneSupport::isSupportedTimeZone(id)) return std::nullopt;
  const JovChartTimeZone zone = JovChartTimeZone::iana(id);
  return AppTimeZoneOption{id, zoneLabel(id, detail::JovChartTimeZoneSupport::offsetForTimestamp(atMs, zone)), zone};
}

}  // namespace kw
