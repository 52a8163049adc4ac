#pragma once

#include "kit/style/kit_palette.h"
#include "kit/style/screen_colors.h"

#include <QColor>
#include <QDateTime>
#include <QString>

#include <array>
#include <optional>

namespace kw {

// The market's colours. The accent marks selected chips, the selected item,
// tab underlines and links; green is the installed state; blue an available
// update and market types.
inline constexpr QRgb kMarketAccent = kitDarkRgb(KitColorRole::accent);
inline constexpr QRgb kMarketInstalledGreen = kitDarkRgb(KitColorRole::signalGood);
inline constexpr QRgb kMarketBlue = kitDarkRgb(KitColorRole::signalInfo);
inline constexpr QRgb kMarketStarGold = kExtensionStarOn;
inline constexpr QRgb kMarketStarGrey = kitDarkRgb(KitColorRole::secondaryText);

// The accent of an extension type: the first of the words risk, signal,
// indicator, debug and blueprint found anywhere in the lower-cased text,
// green for none.
QColor extensionAccentForType(const QString& type);

// "extension_mode_blueprint" or "extension_mode_script" for those modes
// (trimmed, any case); empty for any other mode.
QString extensionModeLabelKey(const QString& mode);
// The same label translated; empty for any other mode.
QString extensionModeLabel(const QString& mode);

// A picture's full address: an address beginning with "http://" or
// "https://" as it stands, a path behind the origin of the maker's client
// API (scheme and authority, without "/api"); empty for a blank text or
// when no maker address is set.
QString resolveExtensionApiImageUrl(const QString& text);

// A short count: below 1000 as it stands, then "1.2k"; from ten thousand
// "12k", or in Chinese "1.2万" / "12万".
QString formatExtensionInstalls(qint64 count);
// "extension_downloads" with the short count.
QString formatExtensionDownloadText(qint64 count);

// The five stars of a rating clamped to 0..5: full from i, half from i - 0.5.
enum class MarketStarKind { empty, half, full };
std::array<MarketStarKind, 5> marketStarKinds(double rating);

// ---- Dates ------------------------------------------------------------------
// Every date function reads "now" from its argument, whose zone is the zone
// dates are shown in; the pages pass marketNow().
QDateTime marketNow();

// A market date text in now's zone: a positive integer as epoch time (ten
// digits: seconds, any other length: milliseconds), else an ISO-8601 date
// or date-time, also with one blank in place of the "T". None otherwise.
std::optional<QDateTime> parseMarketDate(const QString& text, const QDateTime& now);

// Whole calendar days, months and years from date to now (days negative for
// a day after today; months and years never below 0).
qint64 calendarDayDistance(const QDateTime& date, const QDateTime& now);
int calendarMonthDistance(const QDateTime& date, const QDateTime& now);
int calendarYearDistance(const QDateTime& date, const QDateTime& now);

// "Today", "3d ago", "2mo ago", "1y ago"; "-" for a text that is no date.
QString formatRelativeMarketDate(const QString& text, const QDateTime& now);
// The same distances without "ago": "Today", "3d", "2mo", "1y".
QString formatMarketElapsed(const QString& text, const QDateTime& now);
// "2024-05-01", with " 08:05" when the time is not midnight; a text that is
// no date as it stands (trimmed); empty for a blank text.
QString formatChangelogDate(const QString& text, const QDateTime& now);

// "-" below one byte, else "1023 B", "1.50 KB", "10.0 KB", "5.00 MB".
QString formatFileSize(qint64 bytes);

}  // namespace kw
