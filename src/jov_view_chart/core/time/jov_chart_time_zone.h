#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>

namespace kw {

class JovChartLocalizations;

enum class JovTimeZoneKind { local, utc, iana };

QString enumName(JovTimeZoneKind kind);

// The zone in which chart times are shown: the machine's local zone, UTC, or
// a location of the IANA time-zone database.
class JovChartTimeZone {
 public:
  static JovChartTimeZone local() { return JovChartTimeZone(JovTimeZoneKind::local, std::nullopt); }
  static JovChartTimeZone utc() { return JovChartTimeZone(JovTimeZoneKind::utc, QStringLiteral("UTC")); }
  // Throws kw::Error("Unsupported IANA time zone.") for an id that the
  // database does not hold.
  static JovChartTimeZone iana(const QString& id);

  JovTimeZoneKind kind() const { return kind_; }
  // None for the local zone; "UTC" for UTC; the IANA id otherwise.
  const std::optional<QString>& id() const { return id_; }

  // The zone's abbreviation at an instant ("CST", "UTC", "-08"); the id when
  // the zone has none, else the texts' name of the local zone (English when
  // none are given).
  QString abbreviationForTimestamp(qint64 ms, const JovChartLocalizations* localizations = nullptr) const;

  // The Qt zone that resolves times in this zone.
  QTimeZone qtZone() const;

  bool operator==(const JovChartTimeZone&) const = default;

 private:
  JovChartTimeZone(JovTimeZoneKind kind, std::optional<QString> id) : kind_(kind), id_(std::move(id)) {}

  JovTimeZoneKind kind_;
  std::optional<QString> id_;
};

namespace detail {

// Time arithmetic over the IANA database: which ids exist, the local
// date-time of an instant in a zone and the zone's offset then.
class JovChartTimeZoneSupport {
 public:
  // Reads the database's ids on first use; later calls do nothing.
  static void ensureInitialized();
  // Case-sensitive: "utc" is not "UTC".
  static bool isSupportedTimeZone(const QString& id);
  // Every id of the database, sorted by name; computed once.
  static const QStringList& supportedTimeZoneIds();
  static QDateTime resolveDateTime(qint64 ms, const JovChartTimeZone& zone);
  // The zone's UTC offset at the instant, in seconds (daylight saving included).
  static int offsetForTimestamp(qint64 ms, const JovChartTimeZone& zone);
  static QString abbreviationForTimestamp(qint64 ms, const JovChartTimeZone& zone,
                                          const JovChartLocalizations* localizations = nullptr);
};

}  // namespace detail
}  // namespace kw
