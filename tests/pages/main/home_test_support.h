#pragma once

#include "common/values/app_constants.h"
#include "foundation/service_registry.h"
#include "services/order/order_service.h"
#include "services/settings/config_service.h"
#include "trading/home_presentation_bridge_service.h"
#include "trading/trading_snapshot_bridge_service.h"

#include <memory>

namespace kw::test {

// A fresh registry with what the home controller and its chart models read:
// settings, the order service, the trading snapshot and the presentation
// bridge; no accounts.
inline ConfigService& registerHomeServices() {
  auto& r = ServiceRegistry::instance();
  r.reset();
  ConfigService& config = r.put(std::make_unique<ConfigService>());
  r.put(std::make_unique<OrderService>());
  r.put(std::make_unique<TradingSnapshotBridgeService>());
  r.put(std::make_unique<HomePresentationBridgeService>());
  AppConstants::apiAccount().assign({});
  return config;
}

}  // namespace kw::test
