#include "pages/main/extension/extension_market_texts.h"

#include "common/i18n/translation.h"
#include "foundation/number_format.h"
#include "foundation/scheduler.h"
#include "services/transport/maker_service_address.h"

#include <QTimeZone>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace kw {

namespace {

// Dates the market can name: within 100,000,000 days of the epoch.
constexpr qint64 kLatestMs = 8'640'000'000'000'000;

bool isDecimalDigits(const QString& text) {
  return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// A parsed ISO value in zone: one without an offset is that wall time there.
QDateTime inZone(const QDateTime& parsed, const QTimeZone& zone) {
  if (parsed.timeSpec() == Qt::LocalTime) return QDateTime(parsed.date(), parsed.time(), zone);
  return parsed.toTimeZone(zone);
}

QString countText(const QString& key, qint64 count) {
  return tr(key, {{QStringLiteral("count"), QString::number(count)}});
}

struct DistanceKeys {
  QString days;
  QString months;
  QString years;
};

QString formatDistance(const QString& text, const QDateTime& now, const DistanceKeys& keys) {
  const std::optional<QDateTime> date = parseMarketDate(text, now);
  if (!date) return QStringLiteral("-");
  const qint64 days = calendarDayDistance(*date, now);
  if (days < 1) return tr(QStringLiteral("extension_today"));
  if (days < 30) return countText(keys.days, days);
  const int months = calendarMonthDistance(*date, now);
  if (months < 12) return countText(keys.months, std::max(months, 1));
  return countText(keys.years, std::max(calendarYearDistance(*date, now), 1));
}

QString sizeWithUnit(double quotient, const char* unit) {
  return num::toStringAsFixed(quotient, quotient >= 10 ? 1 : 2) + QLatin1String(unit);
}

}  // namespace

QColor extensionAccentForType(const QString& type) {
  static const std::pair<QLatin1String, QRgb> kWords[] = {
      {QLatin1String("risk"), kExtensionTypeRisk},      {QLatin1String("signal"), kMarketBlue},
      {QLatin1String("indicator"), kMarketBlue}, {QLatin1String("debug"), kExtensionTypeDebug},
      {QLatin1String("blueprint"), kMarketAccent},
  };
  const QString lower = type.toLower();
  for (const auto& [word, colour] : kWords) {
    if (lower.contains(word)) return QColor::fromRgba(colour);
  }
  return QColor::fromRgba(kMarketInstalledGreen);
}

QString extensionModeLabelKey(const QString& mode) {
  const QString m = mode.trimmed().toLower();
  if (m == u"blueprint") return QStringLiteral("extension_mode_blueprint");
  if (m == u"script") return QStringLiteral("extension_mode_script");
  return {};
}

QString extensionModeLabel(const QString& mode) {
  const QString key = extensionModeLabelKey(mode);
  return key.isEmpty() ? QString() : tr(key);
}

QString resolveExtensionApiImageUrl(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return {};
  if (t.startsWith(u"http://") || t.startsWith(u"https://")) return t;
  const QUrl base = makerServiceBaseUrl();
  if (base.isEmpty()) return {};
  const QString origin = base.scheme() + QStringLiteral("://") + base.authority(QUrl::FullyEncoded);
  return t.startsWith(u'/') ? origin + t : origin + u'/' + t;
}

QString formatExtensionInstalls(qint64 count) {
  const std::optional<Locale>& locale = Translations::current().locale();
  const bool zh = locale && locale->languageCode == u"zh";
  if (count < 1000) return QString::number(count);
  if (count < 10'000) return num::toStringAsFixed(static_cast<double>(count) / 1000, 1) + u'k';
  if (zh) {
    const double wan = static_cast<double>(count) / 10'000;
    return num::toStringAsFixed(wan, wan < 10 ? 1 : 0) + tr(QStringLiteral("extension_wan_unit"));
  }
  return num::toStringAsFixed(static_cast<double>(count) / 1000, 0) + u'k';
}

QString formatExtensionDownloadText(qint64 count) {
  return tr(QStringLiteral("extension_downloads"), {{QStringLiteral("count"), formatExtensionInstalls(count)}});
}

std::array<MarketStarKind, 5> marketStarKinds(double rating) {
  const double r = std::isnan(rating) ? 0 : std::clamp(rating, 0.0, 5.0);
  std::array<MarketStarKind, 5> stars{};
  for (int i = 1; i <= 5; ++i) {
    stars[i - 1] = r >= i ? MarketStarKind::full : r >= i - 0.5 ? MarketStarKind::half : MarketStarKind::empty;
  }
  return stars;
}

QDateTime marketNow() { return QDateTime::fromMSecsSinceEpoch(clock().nowMs()); }

std::optional<QDateTime> parseMarketDate(const QString& text, const QDateTime& now) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  const QTimeZone zone = now.timeZone();
  if (isDecimalDigits(t)) {
    const std::optional<qint64> value = num::tryParseInt(t);
    if (!value || *value <= 0) return std::nullopt;
    if (t.size() == 10) return QDateTime::fromMSecsSinceEpoch(*value * 1000, zone);
    if (*value > kLatestMs) return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*value, zone);
  }
  QDateTime parsed = QDateTime::fromString(t, Qt::ISODateWithMs);
  if (!parsed.isValid()) {
    QString joined = t;
    const qsizetype blank = joined.indexOf(u' ');
    if (blank >= 0) parsed = QDateTime::fromString(joined.replace(blank, 1, u'T'), Qt::ISODateWithMs);
  }
  if (!parsed.isValid()) return std::nullopt;
  return inZone(parsed, zone);
}

// Calendar days, so a day that a clock change shortens still counts as one.
qint64 calendarDayDistance(const QDateTime& date, const QDateTime& now) {
  return date.toTimeZone(now.timeZone()).date().daysTo(now.date());
}

int calendarMonthDistance(const QDateTime& date, const QDateTime& now) {
  const QDate d = date.toTimeZone(now.timeZone()).date();
  const QDate n = now.date();
  const int months = (n.year() - d.year()) * 12 + (n.month() - d.month()) - (n.day() < d.day() ? 1 : 0);
  return std::max(months, 0);
}

int calendarYearDistance(const QDateTime& date, const QDateTime& now) {
  const QDate d = date.toTimeZone(now.timeZone()).date();
  const QDate n = now.date();
  const bool before = n.month() < d.month() || (n.month() == d.month() && n.day() < d.day());
  return std::max(n.year() - d.year() - (before ? 1 : 0), 0);
}

QString formatRelativeMarketDate(const QString& text, const QDateTime& now) {
  return formatDistance(text, now,
                        {QStringLiteral("extension_days_ago"), QStringLiteral("extension_months_ago"),
                         QStringLiteral("extension_years_ago")});
}

QString formatMarketElapsed(const QString& text, const QDateTime& now) {
  return formatDistance(
      text, now,
      {QStringLiteral("extension_days"), QStringLiteral("extension_months"), QStringLiteral("extension_years")});
}

QString formatChangelogDate(const QString& text, const QDateTime& now) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return {};
  const std::optional<QDateTime> date = parseMarketDate(t, now);
  if (!date) return t;
  const QDate day = date->date();
  const QTime time = date->time();
  QString out = QStringLiteral("%1-%2-%3")
                    .arg(day.year(), 4, 10, QLatin1Char('0'))
                    .arg(day.month(), 2, 10, QLatin1Char('0'))
                    .arg(day.day(), 2, 10, QLatin1Char('0'));
  if (time.hour() != 0 || time.minute() != 0) {
    out += QStringLiteral(" %1:%2").arg(time.hour(), 2, 10, QLatin1Char('0')).arg(time.minute(), 2, 10, QLatin1Char('0'));
  }
  return out;
}

QString formatFileSize(qint64 bytes) {
  constexpr qint64 kKilo = 1024;
  constexpr qint64 kMega = kKilo * kKilo;
  if (bytes < 1) return QStringLiteral("-");
  if (bytes >= kMega) return sizeWithUnit(static_cast<double>(bytes) / kMega, " MB");
  if (bytes < kKilo) return QString::number(bytes) + QStringLiteral(" B");
  return sizeWithUnit(static_cast<double>(bytes) / kKilo, " KB");
}

}  // namespace kw
