/*
 * Publishes the application's name, version and build number as observable texts, taken from the
 * build's KW_APP_ macros or from values handed to the constructor. init() trims them, then derives
 * the display text.
 */
#include "services/system/app_info_service.h"

#include "app_build_info.h"

#include <utility>

namespace kw {
namespace {

QString orUnknown(const QString& text) {
  const QString trimmed = text.trimmed();
  return trimmed.isEmpty() ? AppInfoService::kUnknown : trimmed;
}

}  // namespace

AppVersionInfo AppVersionInfo::ofThisBuild() {
  return {QStringLiteral(KW_APP_NAME), QStringLiteral(KW_APP_VERSION), QStringLiteral(KW_APP_BUILD_NUMBER)};
}

AppInfoService::AppInfoService() : AppInfoService(AppVersionInfo::ofThisBuild()) {}

AppInfoService::AppInfoService(AppVersionInfo source) : source_(std::move(source)) {}

QString AppInfoService::buildDisplayVersion(const QString& version, const QString& buildNumber) {
  if (version == kUnknown) return kUnknown;
  if (buildNumber == kUnknown) return version;
  return version + QLatin1Char('+') + buildNumber;
}

QCoro::Task<AppInfoService*> AppInfoService::init() {
  appName_.set(orUnknown(source_.name));
  version_.set(orUnknown(source_.version));
  buildNumber_.set(orUnknown(source_.buildNumber));
  // Comes last because it reads the two values just set. A blank version gives "--" here even when
  // a build number exists.
  displayVersion_.set(buildDisplayVersion(version_.current(), buildNumber_.current()));
  co_return this;
}

}  // namespace kw
