#pragma once

#include "common/i18n/translation.h"
#include "services/settings/app_chart_settings.h"
#include "services/settings/symbol_rule_source.h"
#include "services/transport/http_service_response.h"
#include "common/models/market_switch_task_state.h"
#include "foundation/observable.h"
#include "foundation/service_registry.h"
#include "foundation/value.h"
#include "jov_view_chart/core/jov_chart_style.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kw {

// What the chart's default style is built from: the chart look, the
// interface locale with its choice of chart strings, and the normalised time
// zone and time format with the axis and crosshair patterns from which the
// chart's three time formatters are made (AppTimeFormatUtils).
struct DefaultChartStyleSource {
  AppChartSettings settings;
  Locale locale;
  bool chineseChartStrings = false;
  QString timeZoneId;
  QString timeFormatId;
  QString axisPattern;
  QString crosshairPattern;
};

// The settings the settings window edits, written together.
struct AppSettingsUpdate {
  QString appLocaleId;
  QString timeZoneId;
  QString timeFormatId;
  AppChartSettings chartSettings;
};

// The user's settings and the application-wide state many screens observe.
// The settings survive restarts in "config.toml" at the root of the support
// folder (AppSupportPaths); the file is read once by init(), left in its
// canonical form, and rewritten whole after every update operation. The
// market mode, data source and chart symbol lists are applied afterwards
// from the database's key-value configuration.
//
// All file work is small and runs on the UI thread; every write replaces the
// file atomically, so the last write to finish decides its content.
class ConfigService : public Service {
 public:
  static ConfigService& to() { return find<ConfigService>(); }

  ConfigService();

  static inline const QString kConfigFileName = QStringLiteral("config.toml");
  static inline const QString kWriteProbeName = QStringLiteral(".zevadov_write_probe");

  // Ensures the settings file exists and applies it. A file that cannot be
  // read, parsed or applied is moved aside as "config.invalid.<ms>.toml" and
  // replaced by the current values; only a failure of that last write fails
  // init().
  virtual QCoro::Task<void> init();
  // ---- The symbol catalog ----------------------------------------------
  // Both never fail to their caller: failures are logged, the lists and the
  // symbols table stay as they were, and the market-list tabs are refreshed
  // from the table at the end either way.
  //
  // Loads both catalog lists from the symbols table.
  virtual QCoro::Task<void> bootstrapSymbolCatalogFromDatabase();
  // Fetches the catalog of the active exchange from the maker's service and,
  // for every exchange and market the service did not deliver (no address,
  // a failed request, an exchange missing from its answer), the exchange's
  // own instrument lists; publishes them and brings the symbols table up to
  // date group by group. The service's rows win where both exist; an
  // exchange neither source could give keeps the rows it had.
  virtual QCoro::Task<void> syncSymbolsFromServer();
  // The exchanges' own instrument lists, asked by syncSymbolsFromServer.
  void setSymbolRuleSources(std::vector<SymbolRuleSource> sources) { symbolRuleSources_ = std::move(sources); }
  // The market-list tabs, then the market symbol list. Never fails.
  QCoro::Task<void> refreshSymbolsFromDatabase();
  // Recomputes symbolNavList for the active exchange and the market mode.
  static QCoro::Task<void> getSymbolNavList();

  // The exchange the market data is about: the current account's when it is
  // one of the exchange table, else "Binance".
  static QString resolveActiveExchangePlatform();
  // defaultDataSource follows resolveActiveExchangePlatform().
  QCoro::Task<void> syncExchangePlatformWithAccount();

  // A copy of the first catalog row of that exchange and symbol (compared
  // in every form of buildSymbolLookupCandidates) whose contract mode fits
  // `mode`; a row without a mode fits every mode. None when no row fits.
  // A number that changes with every change of that catalog and is never
  // the same for two catalogs, of this service or another: what callers
  // key what they read of the catalog on.
  quint64 symbolCatalogRevision(bool isFutures) const {
    return (isFutures ? futuresCatalogIndex_ : spotCatalogIndex_).revision;
  }
  std::optional<Value> findSymbolCatalogItem(bool isFutures, const QString& platform, const QString& symbol,
                                             const QString& mode = {}) const;
  // The forms a symbol is compared in: cleaned of everything but A-Z and
  // 0-9, as given, and both again without a trailing "-SWAP" / "SWAP".
  static QStringList buildSymbolLookupCandidates(const QString& symbol);
  // Whether the futures catalog (or the spot one) holds a row of that
  // exchange: without one its symbols' rules are not loaded yet.
  bool hasSymbolCatalogForPlatform(const QString& platform, bool isFutures = true) const;
  // A row's "extra" as a map (a map, or the JSON text of one); an empty map
  // for anything else. Never fails.
  static Value parseSymbolExtra(const Value& value);

  // The absolute path of "config.toml", resolved once: the support folder
  // when it passes a write test, else the private temporary folder. Fails
  // when neither can be used.
  QCoro::Task<QString> resolveConfigTomlPath();
  // "" until the path was first resolved.
  const QString& configTomlPath() const { return configTomlPath_; }

  // Update operations: set the value, then rewrite the file. A failed write
  // reaches the caller; the observable keeps the new value.
  QCoro::Task<void> updateChartSettings(AppChartSettings settings);
  // Writes only when the value changes.
  QCoro::Task<void> updateAutoTradingEnabled(bool enabled);
  // Normalised; chart windows get an unchanged copy of the chart settings so
  // that they rebuild their style.
  QCoro::Task<void> updateTimeZoneId(QString id);
  QCoro::Task<void> updateTimeFormatId(QString id);
  // Normalises and stores the id, switches the interface locale when it
  // differs from the current one (interfaceLocaleSwitched() tells the
  // windows to translate again), then rewrites the file.
  QCoro::Task<void> updateAppLocaleId(QString id);
  // The four above in one go: the values are normalised as those do, the
  // file is rewritten once, and only then are they published (the language
  // switched when it differs, the chart settings republished). A failed
  // write reaches the caller and leaves the file and every observable as
  // they were.
  QCoro::Task<void> updateSettings(AppSettingsUpdate update);

  // "system", "zh_CN" or "en_US": trimmed, "-" read as "_", case ignored;
  // empty gives "en_US", anything beginning with "zh" "zh_CN".
  static QString normalizeAppLocaleId(const QString& id);
  // The "app_locale" of the settings file at configTomlPath, read alone:
  // no service, nothing written. Normalised; "en_US" when the file is
  // absent or cannot be read or parsed. A start-up that failed before the
  // settings were applied still speaks the user's language with it.
  static QString readAppLocaleId(const QString& configTomlPath);
  // zh-CN for "zh_CN" and for "system" on a Chinese system, else en-US.
  static Locale resolveConfiguredLocale(const QString& id);
  static Locale resolveConfiguredLocale(const QString& id, const QString& systemLanguageCode);
  // The lower-cased language code of the operating system's locale.
  static QString systemLanguageCode();
  // Whether the chart shows its simplified Chinese strings for this locale.
  static bool usesChineseChartStrings(const Locale& locale);

  // What the default chart style is built from.
  DefaultChartStyleSource defaultChartStyleSource() const;
  // The chart style of the settings: their colours, flags, precision and
  // chart type, the configured time zone (ticks are placed in it), the three
  // time formatters of the time format in that zone, and the chart strings
  // of the interface locale. Every other field keeps the style's default.
  std::shared_ptr<const JovChartStyle> buildDefaultChartStyle() const;
  bool defaultShowOhlc() const { return chartSettings_.current().showOhlc; }

  // The full-screen mask of the main page: a view drawn over everything
  // while fullMaskVisible is true. The view is a QWidget; services see it
  // as a QObject only.
  static void showFullMask(QObject* view);
  static void hideFullMask();

  // ---- The market-mode switch (config_service_market_switch.cpp) -------
  // Switches to "Spot" or "Futures" in six steps behind a progress panel
  // and completes once the panel is gone; a warning, when something failed,
  // is opened without waiting for it. A blank mode, the current mode or a
  // call while a switch runs does nothing. When one of the two essential
  // steps fails, the previous mode is put back in memory and in the
  // database.
  static QCoro::Task<void> changeMarketMode(QString mode);
  // The panel handed to showFullMask; null while the UI has installed no
  // overlay builder. The caller owns it.
  static QObject* changeMarketModeView(QString mode);

  // The observables. Plain setters on them change the value and write
  // nothing; only the update operations above rewrite the file.
  ObservableValue<QString>& marketMode() { return marketMode_; }
  ObservableList<QString>& chartSymbols() { return chartSymbols_; }
  ObservableList<Value>& futuresChartSymbols() { return futuresChartSymbols_; }
  ObservableValue<QString>& defaultDataSource() { return defaultDataSource_; }
  ObservableValue<QString>& timeZoneId() { return timeZoneId_; }
  ObservableValue<QString>& timeFormatId() { return timeFormatId_; }
  ObservableValue<QString>& appLocaleId() { return appLocaleId_; }
  ObservableValue<AppChartSettings>& chartSettings() { return chartSettings_; }
  ObservableValue<bool>& autoTradingEnabled() { return autoTradingEnabled_; }
  ObservableList<QString>& symbolNavList() { return symbolNavList_; }
  ObservableList<Value>& futuresSymbolCatalog() { return futuresSymbolCatalog_; }
  ObservableList<Value>& spotSymbolCatalog() { return spotSymbolCatalog_; }
  ObservableValue<QString>& defaultInterval() { return defaultInterval_; }
  ObservableValue<bool>& symbolListReady() { return symbolListReady_; }
  ObservableValue<bool>& marketModeSwitching() { return marketModeSwitching_; }
  ObservableValue<QString>& marketModeSwitchTarget() { return marketModeSwitchTarget_; }
  ObservableValue<double>& marketModeSwitchProgress() { return marketModeSwitchProgress_; }
  ObservableValue<QString>& marketModeSwitchCurrentItem() { return marketModeSwitchCurrentItem_; }
  ObservableList<detail::MarketSwitchTaskState>& marketModeSwitchTasks() { return marketModeSwitchTasks_; }
  ObservableValue<bool>& fullMaskVisible() { return fullMaskVisible_; }
  ObservableValue<QPointer<QObject>>& fullMaskWidget() { return fullMaskWidget_; }
  // The user's proxy URL ("" for none) and whether the operating system's
  // proxy settings are consulted; neither is kept in the settings file and
  // nothing in the terminal changes them.
  ObservableValue<QString>& proxyUrl() { return proxyUrl_; }
  ObservableValue<bool>& useSystemProxy() { return useSystemProxy_; }

  // Emitted after the interface language was switched by updateAppLocaleId.
  Signal<Locale>& interfaceLocaleSwitched() { return interfaceLocaleSwitched_; }

 private:
  // Market-mode switch. The last five reach the neighbours the switch
  // touches; a neighbour that is not registered is skipped.
  QCoro::Task<void> runMarketModeSwitch(QString mode);
  QCoro::Task<bool> runMarketSwitchTask(std::function<QCoro::Task<void>()> task, QString key, bool strict = true);
  void setMarketSwitchTaskState(const QString& key, detail::MarketSwitchTaskStatus status);
  void recalculateMarketSwitchProgress();
  void startMarketModeSwitchFlow(const QString& target);
  void finishMarketModeSwitchFlow(const QString& summary, bool success);
  static QString shortError(const QString& error);
  QCoro::Task<void> switchModeConfig(QString target);
  QCoro::Task<void> refreshMarketQuotes();
  QCoro::Task<void> restoreMarketModeAfterFailure(QString mode, bool symbolListReady, std::vector<QString> navList);
  virtual QCoro::Task<void> reloadMarketSymbolList();
  virtual QCoro::Task<void> switchMarketModeStreams();
  virtual QCoro::Task<void> reconnectAccountStreamsByMarketMode();
  virtual QCoro::Task<void> resetChartsForMode();
  virtual QCoro::Task<void> resetDataListForMarketMode(QString mode);

  QString resolveConfigTomlPathNow();
  QString resolveConfigTomlFile();
  void ensureConfigToml();
  void backupBrokenConfigToml(const QString& path);
  void applyCurrentValues();
  void applyConfigText(const QByteArray& utf8);
  Value buildDefaultConfigMap() const;
  // The whole file's content with these general and chart values; the
  // other values are the current ones.
  Value buildConfigMap(const QString& appLocaleId, const QString& timeZoneId, const QString& timeFormatId,
                       const AppChartSettings& chart) const;
  void writeConfigToml();
  void writeConfigToml(const Value& doc);
  // Switches the interface language to that of the stored locale id;
  // interfaceLocaleSwitched() tells when it changed.
  void applyInterfaceLocale();

  // Symbol catalog (config_service_symbol_catalog.cpp).
  QCoro::Task<std::optional<HttpServiceResponse<Value>>> requestExchangeInfoWithRetry();
  // The service's answer as catalog rows; none when it is no catalog.
  static std::optional<ExchangeSymbolRules> serviceSymbolRows(const Value& body);
  QCoro::Task<void> publishSymbolRows(ValueList futures, ValueList spot);
  QCoro::Task<void> syncSymbolsToDatabase(ValueList futuresRows, ValueList spotRows);
  QCoro::Task<void> loadSymbolCatalogFromDatabase();
  QCoro::Task<void> computeSymbolNavList();
  static ValueList normalizeSymbolRows(const Value& value, const QString& defaultType);
  static QString normalizeSymbolType(const Value& type, const QString& defaultType);
  static Value toInt(const Value& value);
  static Value toDouble(const Value& value);
  static std::optional<QString> encodeExtraText(const Value& extra);
  static QStringList buildPlatformAliases(const QString& platform);
  static QStringList sortByOrder(const QSet<QString>& set, const QStringList& order);
  static bool isSupportedDataSource(const QString& name);
  static QString normalizeModeLookupKey(const QString& mode);

  ObservableValue<QString> marketMode_{QStringLiteral("Futures")};
  ObservableList<QString> chartSymbols_;
  ObservableList<Value> futuresChartSymbols_;
  ObservableValue<QString> defaultDataSource_{QStringLiteral("Binance")};
  ObservableValue<QString> timeZoneId_{QStringLiteral("Asia/Shanghai")};
  ObservableValue<QString> timeFormatId_{QStringLiteral("yyyy_mm_dd")};
  ObservableValue<QString> appLocaleId_{QStringLiteral("en_US")};
  ObservableValue<AppChartSettings> chartSettings_;
  ObservableValue<bool> autoTradingEnabled_{true};
  ObservableList<QString> symbolNavList_;
  ObservableList<Value> futuresSymbolCatalog_;
  ObservableList<Value> spotSymbolCatalog_;
  std::vector<SymbolRuleSource> symbolRuleSources_;
  bool symbolCatalogLoaded_ = false;  // the table was read into the lists once
  // Each counts the computations started (or the lists set) so that one
  // finishing after a newer one drops its result.
  quint64 symbolNavGeneration_ = 0;
  quint64 symbolCatalogGeneration_ = 0;
  quint64 symbolSyncGeneration_ = 0;
  // How often a list that could not be read was asked again since the last
  // sync that read every list (the back-off's step).
  int unreadListAsks_ = 0;
  ObservableValue<QString> defaultInterval_{QStringLiteral("15m")};
  ObservableValue<bool> symbolListReady_{false};
  ObservableValue<bool> marketModeSwitching_{false};
  ObservableValue<QString> marketModeSwitchTarget_;
  ObservableValue<double> marketModeSwitchProgress_{0.0};
  ObservableValue<QString> marketModeSwitchCurrentItem_;
  ObservableList<detail::MarketSwitchTaskState> marketModeSwitchTasks_;
  ObservableValue<bool> fullMaskVisible_{false};
  ObservableValue<QPointer<QObject>> fullMaskWidget_;
  ObservableValue<QString> proxyUrl_;
  ObservableValue<bool> useSystemProxy_{true};

  // The rows of one catalog by exchange and symbol form, for
  // findSymbolCatalogItem: an order looks its symbol up several times, and
  // a catalog holds thousands of rows. Built at the first look-up after the
  // list changed, with the answers given since kept by the question as asked.
  struct SymbolCatalogIndex {
    quint64 revision = 0;
    bool stale = true;
    QHash<QString, std::vector<size_t>> rows;  // "EXCHANGE\x1fFORM" -> positions, in list order
    QHash<QStringList, std::optional<size_t>> answers;  // {exchange, symbol, mode} -> position
  };
  SymbolCatalogIndex& symbolCatalogIndex(bool isFutures) const;
  mutable SymbolCatalogIndex futuresCatalogIndex_;
  mutable SymbolCatalogIndex spotCatalogIndex_;
  Lifetime catalogIndexLifetime_;  // after the lists: its listeners go first

  Signal<Locale> interfaceLocaleSwitched_;
  QString configTomlPath_;
  // Ends with the service; the catalog coroutines and the market-mode switch
  // check its guard after each wait.
  Lifetime lifetime_;
};

}  // namespace kw
