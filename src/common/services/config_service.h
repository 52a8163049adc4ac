#pragma once

#include "foundation/observable.h"
#include "foundation/service_registry.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace kw {

// The settings service and the symbol catalog. The settings file and the
// catalog come with their own issue: init() completes without reading
// anything, and both catalog loads report that they are not available.
class ConfigService : public Service {
 public:
  static ConfigService& to() { return find<ConfigService>(); }

  virtual QCoro::Task<void> init();
  // Start-up background tasks; they never fail to their caller.
  virtual QCoro::Task<void> bootstrapSymbolCatalogFromDatabase();
  virtual QCoro::Task<void> syncSymbolsFromServer();

  // The exchange whose public market data is shown: "Binance", "OKX",
  // "ByBit", "Bitget" or "HTX".
  ObservableValue<QString>& defaultDataSource() { return defaultDataSource_; }
  // "Spot" or "Futures"; every value other than "Futures" counts as spot.
  ObservableValue<QString>& marketMode() { return marketMode_; }
  // The user's proxy URL ("" for none) and whether the operating system's
  // proxy settings are consulted; neither is kept in the settings file and
  // nothing in the terminal changes them yet.
  ObservableValue<QString>& proxyUrl() { return proxyUrl_; }
  ObservableValue<bool>& useSystemProxy() { return useSystemProxy_; }

 private:
  ObservableValue<QString> defaultDataSource_{QStringLiteral("Binance")};
  ObservableValue<QString> marketMode_{QStringLiteral("Futures")};
  ObservableValue<QString> proxyUrl_;
  ObservableValue<bool> useSystemProxy_{true};
};

}  // namespace kw
