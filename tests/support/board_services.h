#pragma once

#include "common/values/app_constants.h"
#include "foundation/service_registry.h"
#include "services/order/order_service.h"
#include "trading/presentation/home_presentation_bridge_service.h"
#include "trading/trade_lines/trading_snapshot_bridge_service.h"

#include <memory>

namespace kw::test {

// What the home board reads besides the market: the order service, the
// trading snapshot and the presentation bridge; no accounts.
struct BoardServices {
  OrderService* orders = nullptr;
  TradingSnapshotBridgeService* snapshots = nullptr;
  HomePresentationBridgeService* presentation = nullptr;
};
inline BoardServices putBoardServices() {
  auto& r = ServiceRegistry::instance();
  BoardServices out;
  out.orders = &r.put(std::make_unique<OrderService>());
  out.snapshots = &r.put(std::make_unique<TradingSnapshotBridgeService>());
  out.presentation = &r.put(std::make_unique<HomePresentationBridgeService>());
  AppConstants::apiAccount().assign({});
  return out;
}

}  // namespace kw::test
