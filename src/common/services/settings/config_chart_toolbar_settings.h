#pragma once

#include "common/utils/chart_toolbar_settings.h"

namespace kw {

class ConfigService;

// The chart toolbar's settings answered by the settings service.
class ConfigChartToolbarSettings : public ChartToolbarSettings {
 public:
  explicit ConfigChartToolbarSettings(ConfigService& config) : config_(config) {}

  ObservableValue<QString>& defaultDataSource() override;
  ObservableValue<bool>& autoTradingEnabled() override;
  QCoro::Task<void> updateAutoTradingEnabled(bool enabled) override;

 private:
  ConfigService& config_;
};

}  // namespace kw
