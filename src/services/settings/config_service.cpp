/*
 * Moves the user's settings between config.toml and the observables, and derives the chart's
 * default style from them. At start-up init() resolves the path, applies the file's text through
 * applyConfigText and writes the result back; a failure on that way sets the file aside and goes
 * on with the current values. Later changes go through the update operations, which write the
 * whole document built from the observables, or in updateSettings from values not yet published.
 * The interface locale is held by Translations, so it has to be brought in line before chart
 * settings are republished. The chart style is a snapshot: a later change needs a new build.
 */
#include "services/settings/config_service.h"

#include "common/utils/app_support_paths.h"
#include "services/settings/toml_document_writer.h"
#include "common/utils/time_format_utils.h"
#include "common/utils/time_zone_utils.h"
#include "common/utils/trade_platform.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/number_format.h"
#include "foundation/scheduler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>
#include <QStringList>

#include <toml++/toml.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string_view>

namespace kw {
namespace {

// Whether name is, exactly, the "value" of a row of the exchange table.
bool isExchangeValue(const QString& name) {
  const Value rows = TradePlatform::platformRows();
  for (const Value& row : rows.asList()) {
    if (row.value(QStringLiteral("value")).toString() == name) return true;
  }
  return false;
}

// --- Reading values of the file ---------------------------------------------

QString fromUtf8(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The text form of a value: strings as they are, numbers in decimal,
// booleans as "true" / "false", lists and tables spelled out.
QString textForm(const toml::node& node) {
  // The types are tried one by one, and a container puts its items through this function again.
  // Strings inside a list carry no quotes: ["a", "b"] becomes [a, b], so the result is for
  // comparing and showing, not for parsing back.
  if (const auto* s = node.as_string()) return fromUtf8(s->get());
  if (const auto* i = node.as_integer()) return num::formatInt(i->get());
  if (const auto* f = node.as_floating_point()) return num::formatDouble(f->get());
  if (const auto* b = node.as_boolean()) return b->get() ? QStringLiteral("true") : QStringLiteral("false");
  if (const auto* a = node.as_array()) {
    QStringList parts;
    for (const auto& item : *a) parts << textForm(item);
    return u'[' + parts.join(QStringLiteral(", ")) + u']';
  }
  if (const auto* t = node.as_table()) {
    QStringList parts;
    for (const auto& [key, item] : *t) parts << fromUtf8(key.str()) + QStringLiteral(": ") + textForm(item);
    return u'{' + parts.join(QStringLiteral(", ")) + u'}';
  }
  std::ostringstream out;  // dates and times, as TOML writes them
  if (const auto* d = node.as_date()) out << *d;
  else if (const auto* t = node.as_time()) out << *t;
  else if (const auto* dt = node.as_date_time()) out << *dt;
  return QString::fromStdString(out.str());
}

// A table of the document; a missing one, or a value that is no table,
// reads as empty (nullptr).
const toml::table* tableOf(const toml::table& doc, std::string_view name) {
  const toml::node* n = doc.get(name);
  return n ? n->as_table() : nullptr;
}

// Accepts the nullptr that tableOf returns, so a missing section and a missing key look the same
// to the readers below, and both end in their fallback.
const toml::node* entry(const toml::table* table, std::string_view key) {
  return table ? table->get(key) : nullptr;
}

// A missing key and an empty string both give an empty text; the callers treat them alike. A value
// of another type is not refused but arrives as its text form.
QString readText(const toml::table* table, std::string_view key) {
  const toml::node* n = entry(table, key);
  return n ? textForm(*n) : QString();
}

// Takes a real boolean or its quoted text, so "True " with a trailing blank still reads as true.
// Other text, and numbers such as 1, give the fallback.
bool readBool(const toml::table* table, std::string_view key, bool fallback) {
  const toml::node* n = entry(table, key);
  if (!n) return fallback;
  if (const auto* b = n->as_boolean()) return b->get();
  const QString t = textForm(*n).trimmed().toLower();
  if (t == QLatin1String("true")) return true;
  if (t == QLatin1String("false")) return false;
  return fallback;
}

// Gives a number of decimals from 0 to 8. Out-of-range numbers are pulled to the nearest end,
// while an absent or unreadable value gives 2: 12 is first cut to 9 and then to 8, -5 becomes -1
// and then 0, and the text "3" reads as 3.
int readPricePrecision(const toml::table* table) {
  constexpr int kDefault = 2;
  const toml::node* n = entry(table, "price_precision");
  std::optional<double> read;
  if (!n) return kDefault;
  if (const auto* i = n->as_integer()) {
    // Clamped while still 64 bits wide, because the cast to int at the end is undefined for a
    // number that int cannot hold. The bounds lie one outside the valid range; the last clamp
    // brings them in.
    read = static_cast<double>(std::clamp<int64_t>(i->get(), -1, 9));
  } else if (const auto* f = n->as_floating_point()) {
    // A float not a number has no integer part: it counts as unreadable.
    if (!std::isfinite(f->get())) return kDefault;
    // The fraction is cut off, not rounded: 2.9 gives 2. Clamping comes first, so a huge float
    // such as 1e300 is down to 9 before it is cast.
    read = std::trunc(std::clamp(f->get(), -1.0, 9.0));
  } else {
    const QString t = textForm(*n).trimmed();
    if (t.contains(u'x') || t.contains(u'X')) return kDefault;  // decimal only
    const std::optional<qint64> parsed = num::tryParseInt(t);
    if (!parsed) return kDefault;
    read = static_cast<double>(std::clamp<qint64>(*parsed, -1, 9));
  }
  return std::clamp(static_cast<int>(*read), 0, 8);
}

// True for an empty string as well, so the caller has to check the length itself.
bool isHexDigits(const QString& t) {
  for (QChar c : t) {
    const char16_t u = c.unicode();
    if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F'))) return false;
  }
  return true;
}

// Reads a colour as AARRGGBB, the layout QColor::fromRgba expects when the style is built.
// Accepted are eight hex digits or six, with "#", "0x" or no prefix; other lengths and characters
// give the fallback.
quint32 readColor(const toml::table* table, std::string_view key, quint32 fallback) {
  const toml::node* n = entry(table, key);
  if (!n) return fallback;
  QString t = textForm(*n).trimmed();
  if (t.isEmpty()) return fallback;
  // At most one prefix is removed: in "#0x123456" the "0x" stays, and its x then fails the digit
  // check.
  if (t.startsWith(u'#')) t.remove(0, 1);
  else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) t.remove(0, 2);
  // Six digits carry no alpha and are made opaque: "#1A2B3C" becomes "FF1A2B3C".
  if (t.size() == 6) t.prepend(QStringLiteral("FF"));
  if (t.size() != 8 || !isHexDigits(t)) return fallback;
  // Eight checked hex digits fit 32 bits exactly, so the conversion cannot fail and needs no
  // success flag. Without the check above, a failure would come back as 0, a fully transparent
  // black.
  return t.toUInt(nullptr, 16);
}

// The parser gets trimmed text and returns an optional; a name it does not know gives the fallback
// instead of an error, so one bad entry does not invalidate the file.
template <class E, class Parse>
E readEnum(const toml::table* table, std::string_view key, E fallback, Parse parse) {
  const toml::node* n = entry(table, key);
  if (!n) return fallback;
  return parse(textForm(*n).trimmed()).value_or(fallback);
}

AppChartSettings readChartSettings(const toml::table* chart) {
  // The fallbacks come from a freshly constructed object, not from the settings in use. With no
  // chart table, these fields therefore take their built-in defaults; only the precision brings
  // its own.
  const AppChartSettings d;
  AppChartSettings s;
  s.chartStyle = readEnum(chart, "chart_style", d.chartStyle, parseChartStyle);
  s.pointerMode = readEnum(chart, "pointer_mode", d.pointerMode, parseChartPointerMode);
  s.showGrid = readBool(chart, "show_grid", d.showGrid);
  s.showCurrentPrice = readBool(chart, "show_current_price", d.showCurrentPrice);
  s.showTradeLines = readBool(chart, "show_trade_lines", d.showTradeLines);
  s.showOhlc = readBool(chart, "show_ohlc", d.showOhlc);
  s.showPriceAxis = readBool(chart, "show_price_axis", d.showPriceAxis);
  s.priceAxisAlignment = readEnum(chart, "price_axis_alignment", d.priceAxisAlignment, parsePriceAxisAlignment);
  s.pricePrecision = readPricePrecision(chart);
  s.showTimeAxis = readBool(chart, "show_time_axis", d.showTimeAxis);
  s.baseColor = readColor(chart, "base_color", d.baseColor);
  s.backgroundColor = readColor(chart, "background_color", d.backgroundColor);
  s.upColor = readColor(chart, "up_color", d.upColor);
  s.downColor = readColor(chart, "down_color", d.downColor);
  s.gridColor = readColor(chart, "grid_color", d.gridColor);
  s.axisTextColor = readColor(chart, "axis_text_color", d.axisTextColor);
  s.entryTradeLineColor = readColor(chart, "entry_trade_line_color", d.entryTradeLineColor);
  s.takeProfitTradeLineColor = readColor(chart, "take_profit_trade_line_color", d.takeProfitTradeLineColor);
  s.stopLossTradeLineColor = readColor(chart, "stop_loss_trade_line_color", d.stopLossTradeLineColor);
  s.limitOrderTradeLineColor = readColor(chart, "limit_order_trade_line_color", d.limitOrderTradeLineColor);
  return s;
}

// --- Files ---------------------------------------------------------------------

QByteArray readWholeFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw Error(QStringLiteral("cannot read ") + path + QStringLiteral(": ") + file.errorString());
  QByteArray bytes = file.readAll();
  // readAll returns what it got even when reading broke off. Without this second check a truncated
  // file could be parsed as if it were complete.
  if (file.error() != QFileDevice::NoError) throw Error(QStringLiteral("cannot read ") + path + QStringLiteral(": ") + file.errorString());
  return bytes;
}

// Replaces the file as a whole, readable by its owner only (as the database
// and the secrets).
void writeWholeFile(const QString& path, const QByteArray& bytes) {
  // The helper reports failure as a text, empty on success; here it becomes an exception like the
  // other file errors.
  const QString failure = AppSupportPaths::writeOwnerOnlyFile(path, bytes);
  if (!failure.isEmpty()) throw Error(QStringLiteral("cannot write ") + path + QStringLiteral(": ") + failure);
}

}  // namespace

// --- Start-up ------------------------------------------------------------------

QCoro::Task<void> ConfigService::init() {
  // Nothing is awaited, so the work is done in one go. An exception is kept in the task and
  // reaches whoever awaits it.
  ensureConfigToml();
  co_return;
}

// Leaves a written file behind in each case that does not throw. Since the file is rebuilt from
// known settings, comments and unknown keys in it do not survive a start.
void ConfigService::ensureConfigToml() {
  try {
    const QString path = resolveConfigTomlFile();
    if (!QFileInfo::exists(path)) {
      // A first start keeps the start values, interface language included.
      writeConfigToml();
      return;
    }
    // The decoded text serves only to check the encoding and to detect a blank file; the parser
    // gets the original bytes.
    const QByteArray bytes = readWholeFile(path);
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) throw Error(QStringLiteral("config.toml is not UTF-8"));
    if (text.trimmed().isEmpty()) {
      applyCurrentValues();
    } else {
      applyConfigText(bytes);
    }
    writeConfigToml();
  } catch (...) {
    debugPrint(QStringLiteral("[config][invalid] ") + describeException(std::current_exception()));
    // The broken file must be moved before the write below, which would replace it. The path is
    // still empty when resolving it failed; then there is nothing to move, and the write tries to
    // resolve it again.
    if (!configTomlPath_.isEmpty()) backupBrokenConfigToml(configTomlPath_);
    applyCurrentValues();
    writeConfigToml();
  }
}

// Does not throw when moving fails but only logs it, so that start-up can go on to write a fresh
// file. At clock time 1700000000000 the name is config.invalid.1700000000000.toml, in the same
// folder.
void ConfigService::backupBrokenConfigToml(const QString& path) {
  if (!QFileInfo::exists(path)) return;
  const QString target = QFileInfo(path).absolutePath() + QStringLiteral("/config.invalid.") +
                         QString::number(clock().nowMs()) + QStringLiteral(".toml");
  // QFile::rename does not overwrite: it returns false when the target exists.
  if (QFile::rename(path, target)) {
    debugPrint(QStringLiteral("[config][backup] ") + target);
    return;
  }
  // Second attempt by copying. The original is removed only after the copy was written, so a
  // failure in between leaves the content in place.
  try {
    writeWholeFile(target, readWholeFile(path));
    if (!QFile::remove(path)) throw Error(QStringLiteral("cannot remove ") + path);
    debugPrint(QStringLiteral("[config][backup] ") + target);
  } catch (...) {
    debugPrint(QStringLiteral("[config][backup-failed] ") + describeException(std::current_exception()));
  }
}

// --- Paths ---------------------------------------------------------------------

QCoro::Task<QString> ConfigService::resolveConfigTomlPath() { co_return resolveConfigTomlPathNow(); }

QString ConfigService::resolveConfigTomlPathNow() {
  // The first successful choice holds for the life of the service, so reads and writes keep to one
  // file even if the support folder's permissions change later. A failure stores nothing, and the
  // next call probes again.
  if (!configTomlPath_.isEmpty()) return configTomlPath_;
  QString folder = AppSupportPaths::supportDirectory();
  if (!AppSupportPaths::canWriteDirectory(folder, kWriteProbeName)) {
    const std::optional<QString> temp = AppSupportPaths::privateTempDirectory();
    if (!temp) throw Error(QStringLiteral("no usable folder for ") + kConfigFileName);
    debugPrint(QStringLiteral("[config][fallback] ") + folder + QStringLiteral(" is not writable; using ") + *temp);
    folder = *temp;
  }
  configTomlPath_ = folder + u'/' + kConfigFileName;
  return configTomlPath_;
}

// On Linux there is no earlier location to migrate from: the file's folder
// is only made sure of.
QString ConfigService::resolveConfigTomlFile() {
  // Runs before each write too, so a folder deleted while the program runs is created again.
  // mkpath also succeeds when the folder already exists.
  const QString path = resolveConfigTomlPathNow();
  const QString folder = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(folder)) throw Error(QStringLiteral("cannot create ") + folder);
  return path;
}

// --- Applying and writing --------------------------------------------------------

void ConfigService::applyCurrentValues() {
  // The values take the detour through TOML text so that they pass the same normalising as a
  // file's content and also reach Translations.
  applyConfigText(writeTomlDocument(buildDefaultConfigMap()).toUtf8());
}

void ConfigService::applyConfigText(const QByteArray& utf8) {
  // A syntax error throws here, before any observable is touched, so the caller's recovery still
  // finds the previous values.
  const toml::table doc = toml::parse(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
  const toml::table* general = tableOf(doc, "general");
  const toml::table* trading = tableOf(doc, "trading");
  const toml::table* chart = tableOf(doc, "chart");

  QString dataSource = readText(general, "default_data_source").trimmed();
  // The name must match a table row exactly, case included. An empty or unknown one keeps the
  // current source, unlike the other general values, whose normalisers choose the replacement.
  if (dataSource.isEmpty() || !isExchangeValue(dataSource)) dataSource = defaultDataSource_.current();
  const QString timeZone = AppTimeZoneUtils::normalizeTimeZoneId(readText(general, "time_zone"));
  const QString timeFormat = AppTimeFormatUtils::normalizeTimeFormatId(readText(general, "time_format"));
  const QString locale = normalizeAppLocaleId(readText(general, "app_locale"));

  defaultDataSource_.set(dataSource);
  appLocaleId_.set(locale);
  timeZoneId_.set(timeZone);
  timeFormatId_.set(timeFormat);
  // Falls back to true, not to the value in use, when the entry is absent or unreadable.
  autoTradingEnabled_.set(readBool(trading, "auto_trading_enabled", true));
  // Start-up only records the locale: no window is built yet.
  Translations::instance().setLocale(resolveConfiguredLocale(appLocaleId_.current()));
  // Set last, so that an observer building the chart style from it finds the time zone, time
  // format and locale already in place.
  chartSettings_.set(readChartSettings(chart));
}

// Holds the values in use at the moment of the call; they equal the start values only until
// something changed them.
Value ConfigService::buildDefaultConfigMap() const {
  return buildConfigMap(appLocaleId_.current(), timeZoneId_.current(), timeFormatId_.current(),
                        chartSettings_.current());
}

// Takes as parameters the values that updateSettings must write before it publishes them. The data
// source and the auto-trading flag are read from the observables.
Value ConfigService::buildConfigMap(const QString& appLocaleId, const QString& timeZoneId,
                                    const QString& timeFormatId, const AppChartSettings& chart) const {
  ValueMap general;
  general.insert({QStringLiteral("default_data_source"), defaultDataSource_.current()});
  general.insert({QStringLiteral("app_locale"), appLocaleId});
  general.insert({QStringLiteral("time_zone"), timeZoneId});
  general.insert({QStringLiteral("time_format"), timeFormatId});
  ValueMap trading;
  trading.insert({QStringLiteral("auto_trading_enabled"), autoTradingEnabled_.current()});
  ValueMap doc;
  doc.insert({QStringLiteral("general"), Value(std::move(general))});
  doc.insert({QStringLiteral("trading"), Value(std::move(trading))});
  doc.insert({QStringLiteral("chart"), chart.toTomlMap()});
  return Value(std::move(doc));
}

// Writes what the observables hold now, so a new value has to be set before this is called.
void ConfigService::writeConfigToml() { writeConfigToml(buildDefaultConfigMap()); }

void ConfigService::writeConfigToml(const Value& doc) {
  const QString path = resolveConfigTomlFile();
  writeWholeFile(path, writeTomlDocument(doc).toUtf8());
}

// --- Update operations -------------------------------------------------------------

QCoro::Task<void> ConfigService::updateChartSettings(AppChartSettings settings) {
  // Not compared with the old settings: each call publishes and writes, even for equal ones.
  chartSettings_.set(std::move(settings));
  writeConfigToml();
  co_return;
}

// The early co_return already makes this a coroutine, so the end of the body needs none.
QCoro::Task<void> ConfigService::updateAutoTradingEnabled(bool enabled) {
  if (autoTradingEnabled_.current() == enabled) co_return;
  autoTradingEnabled_.set(enabled);
  writeConfigToml();
}

QCoro::Task<void> ConfigService::updateTimeZoneId(QString id) {
  timeZoneId_.set(AppTimeZoneUtils::normalizeTimeZoneId(id));
  // Has to follow the new zone: a style rebuilt on this notification reads the zone from its
  // observable.
  chartSettings_.set(chartSettings_.current().copyWith());
  writeConfigToml();
  co_return;
}

QCoro::Task<void> ConfigService::updateTimeFormatId(QString id) {
  timeFormatId_.set(AppTimeFormatUtils::normalizeTimeFormatId(id));
  // After the new format, for the same reason as in updateTimeZoneId.
  chartSettings_.set(chartSettings_.current().copyWith());
  writeConfigToml();
  co_return;
}

QCoro::Task<void> ConfigService::updateAppLocaleId(QString id) {
  // The order matters twice. applyInterfaceLocale reads the stored id, so that is set first; the
  // chart style takes its locale from Translations, so the chart settings are republished only
  // after the switch.
  appLocaleId_.set(normalizeAppLocaleId(id));
  applyInterfaceLocale();
  chartSettings_.set(chartSettings_.current().copyWith());
  writeConfigToml();
  co_return;
}

QCoro::Task<void> ConfigService::updateSettings(AppSettingsUpdate update) {
  // Normalised once up front, so the file and the observables receive the same strings.
  const QString locale = normalizeAppLocaleId(update.appLocaleId);
  const QString timeZone = AppTimeZoneUtils::normalizeTimeZoneId(update.timeZoneId);
  const QString timeFormat = AppTimeFormatUtils::normalizeTimeFormatId(update.timeFormatId);
  // Written before anything is published: a failed write changes nothing.
  writeConfigToml(buildConfigMap(locale, timeZone, timeFormat, update.chartSettings));
  appLocaleId_.set(locale);
  timeZoneId_.set(timeZone);
  timeFormatId_.set(timeFormat);
  applyInterfaceLocale();
  // Moved from only here, since the document written above was built from the same settings. It
  // also comes last so that a rebuilt style sees the new locale, zone and format.
  chartSettings_.set(std::move(update.chartSettings));
  co_return;
}

void ConfigService::applyInterfaceLocale() {
  const Locale next = resolveConfiguredLocale(appLocaleId_.current());
  Translations& translations = Translations::instance();
  // Must be worked out before setLocale overwrites the old locale. The resolved locales are
  // compared, not the ids: going from "zh_CN" to "system" on a Chinese system emits nothing. A
  // locale not set yet counts as a switch.
  const bool switching = !translations.locale() || *translations.locale() != next;
  translations.setLocale(next);
  if (switching) interfaceLocaleSwitched_.emit(next);
}

// --- Language ------------------------------------------------------------------------

QString ConfigService::normalizeAppLocaleId(const QString& id) {
  // Examples: " SYSTEM " gives "system", "zh-Hant-TW" folds to "zh_hant_tw" and gives "zh_CN",
  // "fr_FR" gives "en_US". Each result maps to itself, so normalising a second time changes
  // nothing.
  const QString t = id.trimmed();
  if (t.isEmpty()) return QStringLiteral("en_US");
  const QString folded = QString(t).replace(u'-', u'_').toLower();
  if (folded == QLatin1String("system")) return folded;
  if (folded.startsWith(QLatin1String("zh"))) return QStringLiteral("zh_CN");
  return QStringLiteral("en_US");
}

QString ConfigService::readAppLocaleId(const QString& configTomlPath) {
  try {
    const QByteArray utf8 = readWholeFile(configTomlPath);
    const toml::table doc = toml::parse(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
    return normalizeAppLocaleId(readText(tableOf(doc, "general"), "app_locale"));
  } catch (...) {
    // The default comes from the normaliser's rule for an empty id, so it is defined in one place.
    return normalizeAppLocaleId({});
  }
}

Locale ConfigService::resolveConfiguredLocale(const QString& id) {
  return resolveConfiguredLocale(id, systemLanguageCode());
}

// With the system language passed in, the result depends on the arguments alone: "system" with
// "zh" gives zh-CN, "system" with "de" gives en-US, and "zh_TW" gives zh-CN whatever the system
// speaks.
Locale ConfigService::resolveConfiguredLocale(const QString& id, const QString& systemLanguageCode) {
  const QString normalized = normalizeAppLocaleId(id);
  if (normalized == QLatin1String("system")) {
    return systemLanguageCode.toLower() == QLatin1String("zh") ? kLocaleZhCn : kLocaleEnUs;
  }
  return normalized == QLatin1String("zh_CN") ? kLocaleZhCn : kLocaleEnUs;
}

QString ConfigService::systemLanguageCode() {
  // Only the language is taken, without script or territory, so every Chinese system locale gives
  // "zh".
  return QLocale::languageToCode(QLocale::system().language()).toLower();
}

bool ConfigService::usesChineseChartStrings(const Locale& locale) {
  return locale.languageCode.toLower() == QLatin1String("zh");
}

DefaultChartStyleSource ConfigService::defaultChartStyleSource() const {
  DefaultChartStyleSource source;
  source.settings = chartSettings_.current();
  // The locale the interface is using wins over the stored id, which is resolved only as a
  // substitute while Translations has none.
  source.locale = Translations::instance().locale().value_or(resolveConfiguredLocale(appLocaleId_.current()));
  source.chineseChartStrings = usesChineseChartStrings(source.locale);
  // Normalised again although the update operations do so: the observable can also be set
  // directly, with any text.
  source.timeZoneId = AppTimeZoneUtils::normalizeTimeZoneId(timeZoneId_.current());
  source.timeFormatId = AppTimeFormatUtils::normalizeTimeFormatId(timeFormatId_.current());
  source.axisPattern = AppTimeFormatUtils::resolveAxisPattern(source.timeFormatId);
  source.crosshairPattern = AppTimeFormatUtils::resolveCrosshairPattern(source.timeFormatId);
  return source;
}

std::shared_ptr<const JovChartStyle> ConfigService::buildDefaultChartStyle() const {
  const DefaultChartStyleSource source = defaultChartStyleSource();
  // Refers into source, which therefore has to stay alive until the style is filled.
  const AppChartSettings& s = source.settings;
  // Designated initialisers must follow the order in which JovChartStyle declares its fields; a
  // new one goes in at its declared place, not at the end.
  JovChartStyle style{
      .baseColor = QColor::fromRgba(s.baseColor),
      .backgroundColor = QColor::fromRgba(s.backgroundColor),
      .upColor = QColor::fromRgba(s.upColor),
      .downColor = QColor::fromRgba(s.downColor),
      .gridColor = QColor::fromRgba(s.gridColor),
      .axisTextColor = QColor::fromRgba(s.axisTextColor),
      .entryTradeLineColor = QColor::fromRgba(s.entryTradeLineColor),
      .takeProfitTradeLineColor = QColor::fromRgba(s.takeProfitTradeLineColor),
      .stopLossTradeLineColor = QColor::fromRgba(s.stopLossTradeLineColor),
      .limitOrderTradeLineColor = QColor::fromRgba(s.limitOrderTradeLineColor),
      .showPriceAxis = s.showPriceAxis,
      .priceAxisAlignment = s.priceAxisAlignment,
      .pricePrecision = s.pricePrecision,
      .showTimeAxis = s.showTimeAxis,
      .chartStyle = s.chartStyle,
      .timeZone = AppTimeZoneUtils::resolveTimeZone(source.timeZoneId),
      .showGrid = s.showGrid,
      .showCurrentPrice = s.showCurrentPrice,
      .localizations =
          source.chineseChartStrings ? JovChartZhCnLocalizations::shared() : JovChartEnLocalizations::shared(),
  };
  // Copied into locals so that the lambdas capture plain strings by value. The style may outlive
  // both source and this service, so the formatters must refer to neither.
  const QString zoneId = source.timeZoneId;
  const QString axisPattern = source.axisPattern;
  const QString crosshairPattern = source.crosshairPattern;
  style.timeFormatter = [zoneId, crosshairPattern](qint64 ms) {
    return AppTimeFormatUtils::formatTimestampExact(ms, crosshairPattern, zoneId);
  };
  style.timeAxisLabelFormatter = [zoneId, axisPattern](const JovTimeLabelContext& label) {
    // Minute and hour ticks count as intraday; a tick of any other unit is formatted as a
    // date-level label.
    const bool intraday = label.unit == JovTimeAxisUnit::minute || label.unit == JovTimeAxisUnit::hour;
    return AppTimeFormatUtils::formatChartAxisTimestamp(intraday, label.isMajor, axisPattern, zoneId, label.timestamp);
  };
  // Also passes on the label's interval, which timeFormatter above does not have: that one gets a
  // bare timestamp.
  style.crosshairTimeFormatter = [zoneId, crosshairPattern](const JovTimeLabelContext& label) {
    return AppTimeFormatUtils::formatChartCrosshairTimestamp(label.intervalMs, crosshairPattern, zoneId,
                                                             label.timestamp);
  };
  return std::make_shared<const JovChartStyle>(std::move(style));
}

// --- Full-screen mask ------------------------------------------------------------------

void ConfigService::showFullMask(QObject* view) {
  ConfigService& self = to();
  // The view is set before the flag, so an observer of fullMaskVisible finds it in place. QPointer
  // does not own the view and turns null when it is destroyed.
  self.fullMaskWidget_.set(QPointer<QObject>(view));
  self.fullMaskVisible_.set(true);
}

void ConfigService::hideFullMask() {
  ConfigService& self = to();
  // The reverse of showFullMask: hidden first, then the view is dropped, so the flag is not true
  // while the view is already cleared.
  self.fullMaskVisible_.set(false);
  self.fullMaskWidget_.set(QPointer<QObject>());
}

}  // namespace kw
