#pragma once

#include "common/i18n/translation.h"
#include "common/services/app_chart_settings.h"
#include "common/services/market_switch_task_state.h"
#include "foundation/observable.h"
#include "foundation/service_registry.h"
#include "foundation/value.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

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

  static inline const QString kConfigFileName = QStringLiteral("config.toml");
  static inline const QString kWriteProbeName = QStringLiteral(".zevadov_write_probe");

  // Ensures the settings file exists and applies it. A file that cannot be
  // read, parsed or applied is moved aside as "config.invalid.<ms>.toml" and
  // replaced by the current values; only a failure of that last write fails
  // init().
  virtual QCoro::Task<void> init();
  // Start-up background tasks; they never fail to their caller.
  virtual QCoro::Task<void> bootstrapSymbolCatalogFromDatabase();
  virtual QCoro::Task<void> syncSymbolsFromServer();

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

  // "system", "zh_CN" or "en_US": trimmed, "-" read as "_", case ignored;
  // empty gives "en_US", anything beginning with "zh" "zh_CN".
  static QString normalizeAppLocaleId(const QString& id);
  // zh-CN for "zh_CN" and for "system" on a Chinese system, else en-US.
  static Locale resolveConfiguredLocale(const QString& id);
  static Locale resolveConfiguredLocale(const QString& id, const QString& systemLanguageCode);
  // The lower-cased language code of the operating system's locale.
  static QString systemLanguageCode();
  // Whether the chart shows its simplified Chinese strings for this locale.
  static bool usesChineseChartStrings(const Locale& locale);

  // What the default chart style is built from (the style itself is the
  // chart core's).
  DefaultChartStyleSource defaultChartStyleSource() const;
  bool defaultShowOhlc() const { return chartSettings_.current().showOhlc; }

  // The full-screen mask of the main page: a view drawn over everything
  // while fullMaskVisible is true. The view is a QWidget; services see it
  // as a QObject only.
  static void showFullMask(QObject* view);
  static void hideFullMask();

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
  QString resolveConfigTomlPathNow();
  QString resolveConfigTomlFile();
  void ensureConfigToml();
  void backupBrokenConfigToml(const QString& path);
  void applyCurrentValues();
  void applyConfigText(const QByteArray& utf8);
  Value buildDefaultConfigMap() const;
  void writeConfigToml();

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

  Signal<Locale> interfaceLocaleSwitched_;
  QString configTomlPath_;
};

}  // namespace kw
