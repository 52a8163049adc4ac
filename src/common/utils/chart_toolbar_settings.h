#pragma once

#include "foundation/observable.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace kw {

// The settings the chart toolbar and menus read and write: the data source
// whose intervals they offer and the auto-trading switch. The kit knows no
// service, so start-up installs the settings service's answer here.
class ChartToolbarSettings {
 public:
  virtual ~ChartToolbarSettings() = default;

  // The exchange name whose market data is shown ("Binance").
  virtual ObservableValue<QString>& defaultDataSource() = 0;
  virtual ObservableValue<bool>& autoTradingEnabled() = 0;
  // Sets the observable, then waits for the settings file; an equal value
  // does nothing.
  virtual QCoro::Task<void> updateAutoTradingEnabled(bool enabled) = 0;

  // The installed settings; null before start-up installed them.
  static ChartToolbarSettings* current();
  // Returns the one it replaces (nullptr: none installed).
  static std::shared_ptr<ChartToolbarSettings> install(std::shared_ptr<ChartToolbarSettings> settings);
};

}  // namespace kw
