#include "common/services/settings/config_chart_toolbar_settings.h"

#include "common/services/settings/config_service.h"

namespace kw {

ObservableValue<QString>& ConfigChartToolbarSettings::defaultDataSource() { return config_.defaultDataSource(); }

ObservableValue<bool>& ConfigChartToolbarSettings::autoTradingEnabled() { return config_.autoTradingEnabled(); }

QCoro::Task<void> ConfigChartToolbarSettings::updateAutoTradingEnabled(bool enabled) {
  co_await config_.updateAutoTradingEnabled(enabled);
}

}  // namespace kw
