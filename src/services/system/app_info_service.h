#pragma once

#include "foundation/observable.h"
#include "foundation/service_registry.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace kw {

// The raw name, version and build number, before trimming.
struct AppVersionInfo {
  QString name;
  QString version;
  QString buildNumber;

  // The project's name and version and the build number the build was
  // configured with.
  static AppVersionInfo ofThisBuild();
};

// The application's name, version and build number. Each text is "--" until
// init() has read them, and never changes afterwards.
class AppInfoService : public Service {
 public:
  static inline const QString kUnknown = QStringLiteral("--");

  AppInfoService();
  // Reads the given values instead of the build's (tests, other packagings).
  explicit AppInfoService(AppVersionInfo source);

  static AppInfoService& to() { return find<AppInfoService>(); }

  virtual QCoro::Task<AppInfoService*> init();

  ObservableValue<QString>& appName() { return appName_; }
  ObservableValue<QString>& version() { return version_; }
  ObservableValue<QString>& buildNumber() { return buildNumber_; }
  ObservableValue<QString>& displayVersion() { return displayVersion_; }

  // "--" without a version, the version alone without a build number, else
  // version "+" build (1.4.2 and 57 give 1.4.2+57).
  static QString buildDisplayVersion(const QString& version, const QString& buildNumber);

 private:
  AppVersionInfo source_;
  ObservableValue<QString> appName_{kUnknown};
  ObservableValue<QString> version_{kUnknown};
  ObservableValue<QString> buildNumber_{kUnknown};
  ObservableValue<QString> displayVersion_{kUnknown};
};

}  // namespace kw
