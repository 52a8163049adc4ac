#include "jov_view_chart/core/time/jov_chart_time_zone.h"

#include "foundation/errors.h"
#include "jov_view_chart/core/enum_names.h"
#include "jov_view_chart/core/jov_chart_localizations.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace kw {
namespace detail {
namespace {

// Qt lists fixed offsets of its own ("UTC+08:00") beside the IANA ids.
bool isQtOffsetId(const QString& id) {
  static const QRegularExpression pattern(QStringLiteral("^UTC[+-]\\d\\d:\\d\\d$"));
  return pattern.match(id).hasMatch();
}

// Qt's own list leaves out the database's links ("US/Eastern") and the
// "Etc" zones; the compact source of the installed database names them all.
QStringList idsFromInstalledDatabase() {
  QStringList dirs;
  const QString tzdir = qEnvironmentVariable("TZDIR");
  if (!tzdir.isEmpty()) dirs << tzdir;
  dirs << QStringLiteral("/usr/share/zoneinfo");
  for (const QString& dir : dirs) {
    QFile file(dir + QStringLiteral("/tzdata.zi"));
    if (!file.open(QIODevice::ReadOnly)) continue;
    QStringList ids;
    while (!file.atEnd()) {
      const QByteArray line = file.readLine().trimmed();
      // "Z name ..." declares a zone, "L target name" a link.
      const QList<QByteArray> fields = line.split(' ');
      if (line.startsWith("Z ") && fields.size() >= 2) ids << QString::fromUtf8(fields[1]);
      if (line.startsWith("L ") && fields.size() >= 3) ids << QString::fromUtf8(fields[2]);
    }
    return ids;
  }
  return {};
}

QStringList buildSupportedIds() {
  QSet<QString> ids;
  for (const QByteArray& raw : QTimeZone::availableTimeZoneIds()) {
    const QString id = QString::fromUtf8(raw);
    if (!isQtOffsetId(id)) ids.insert(id);
  }
  for (const QString& id : idsFromInstalledDatabase()) {
    // "Factory" is the database's placeholder, not a place.
    if (id == QLatin1String("Factory") || ids.contains(id)) continue;
    if (QTimeZone(id.toUtf8()).isValid()) ids.insert(id);
  }
  QStringList sorted(ids.begin(), ids.end());
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

struct Database {
  QStringList ids;
  QSet<QString> lookup;
};

const Database& database() {
  static const Database db = [] {
    Database d;
    d.ids = buildSupportedIds();
    d.lookup = QSet<QString>(d.ids.begin(), d.ids.end());
    return d;
  }();
  return db;
}

}  // namespace

void JovChartTimeZoneSupport::ensureInitialized() { (void)database(); }

bool JovChartTimeZoneSupport::isSupportedTimeZone(const QString& id) { return database().lookup.contains(id); }

const QStringList& JovChartTimeZoneSupport::supportedTimeZoneIds() { return database().ids; }

QDateTime JovChartTimeZoneSupport::resolveDateTime(qint64 ms, const JovChartTimeZone& zone) {
  switch (zone.kind()) {
    case JovTimeZoneKind::local:
      return QDateTime::fromMSecsSinceEpoch(ms);
    case JovTimeZoneKind::utc:
      return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
    case JovTimeZoneKind::iana:
      ensureInitialized();
      return QDateTime::fromMSecsSinceEpoch(ms, zone.qtZone());
  }
  return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
}

int JovChartTimeZoneSupport::offsetForTimestamp(qint64 ms, const JovChartTimeZone& zone) {
  return resolveDateTime(ms, zone).offsetFromUtc();
}

QString JovChartTimeZoneSupport::abbreviationForTimestamp(qint64 ms, const JovChartTimeZone& zone,
                                                          const JovChartLocalizations* localizations) {
  if (zone.kind() == JovTimeZoneKind::utc) return QStringLiteral("UTC");
  const QString abbreviation = resolveDateTime(ms, zone).timeZoneAbbreviation();
  if (!abbreviation.isEmpty()) return abbreviation;
  if (zone.id()) return *zone.id();
  return (localizations ? *localizations : JovChartLocalizations::english()).localTimeZoneLabel;
}

}  // namespace detail

JovChartTimeZone JovChartTimeZone::iana(const QString& id) {
  if (!detail::JovChartTimeZoneSupport::isSupportedTimeZone(id)) {
    throw Error(QStringLiteral("Unsupported IANA time zone."));
  }
  return JovChartTimeZone(JovTimeZoneKind::iana, id);
}

QString enumName(JovTimeZoneKind kind) {
  static constexpr std::array<const char16_t*, 3> names{u"local", u"utc", u"iana"};
  return detail::enumNameAt(names, kind);
}

QString JovChartTimeZone::abbreviationForTimestamp(qint64 ms, const JovChartLocalizations* localizations) const {
  return detail::JovChartTimeZoneSupport::abbreviationForTimestamp(ms, *this, localizations);
}

QTimeZone JovChartTimeZone::qtZone() const {
  switch (kind_) {
    case JovTimeZoneKind::local:
      return QTimeZone::systemTimeZone();
    case JovTimeZoneKind::utc:
      return QTimeZone::utc();
    case JovTimeZoneKind::iana:
      return QTimeZone(id_.value_or(QString()).toUtf8());
  }
  return QTimeZone::utc();
}

}  // namespace kw
