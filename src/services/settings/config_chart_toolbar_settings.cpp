/*
 * Forwards the toolbar's reads and updates to the settings service that config() finds at that
 * moment, with the object's own observables as the fallback.
 */
#include "services/settings/config_chart_toolbar_settings.h"

#include "foundation/service_registry.h"
#include "services/settings/config_service.h"

namespace kw {

// A service given at construction wins over the registry.
ConfigService* ConfigChartToolbarSettings::config() const {
  return fixed_ ? fixed_ : ServiceRegistry::instance().tryFind<ConfigService>();
}

ObservableValue<QString>& ConfigChartToolbarSettings::defaultDataSource() {
  ConfigService* service = config();
  // This yields a reference, not a copy, so a caller that keeps it stays with the observable
  // chosen at this call.
  return service ? service->defaultDataSource() : noDataSource_;
}

ObservableValue<bool>& ConfigChartToolbarSettings::autoTradingEnabled() {
  ConfigService* service = config();
  return service ? service->autoTradingEnabled() : noAutoTrading_;
}

QCoro::Task<void> ConfigChartToolbarSettings::updateAutoTradingEnabled(bool enabled) {
  if (ConfigService* service = config()) co_await service->updateAutoTradingEnabled(enabled);
}

}  // namespace kw
