#pragma once

#include "common/utils/chart_toolbar_settings.h"

namespace kw {

class ConfigService;

// The chart toolbar's settings answered by the settings service.
class ConfigChartToolbarSettings : public ChartToolbarSettings {
 public:
  // The registry's settings service, looked up on every call, so the
  // installed answer never outlives the service it reads (the registry may
  // be reset while it stays installed). Without one: no data source,
  // auto trading off, and an update does nothing.
  ConfigChartToolbarSettings() = default;
  // A service the caller keeps alive for as long as this is installed.
  explicit ConfigChartToolbarSettings(ConfigService& config) : fixed_(&config) {}

  ObservableValue<QString>& defaultDataSource() override;
  ObservableValue<bool>& autoTradingEnabled() override;
  QCoro::Task<void> updateAutoTradingEnabled(bool enabled) override;

 private:
  ConfigService* config() const;

  ConfigService* fixed_ = nullptr;
  ObservableValue<QString> noDataSource_;
  ObservableValue<bool> noAutoTrading_{false};
};

}  // namespace kw
