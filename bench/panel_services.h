#pragma once

// The services the positions panel's benchmarks read, over one logged-in
// Binance account ("Main", id 7) in the given market mode; the order
// service and the snapshot bridge when the list reads them.
#include "bench_application.h"
#include "common/utils/account_key_utils.h"
#include "common/values/app_constants.h"
#include "foundation/service_registry.h"
#include "foundation/value.h"
#include "services/accounts/api_account_service.h"
#include "services/order/order_service.h"
#include "services/settings/config_service.h"
#include "services/system/log_service.h"
#include "trading/presentation/home_presentation_bridge_service.h"
#include "trading/trade_lines/trading_snapshot_bridge_service.h"

#include <memory>

namespace kw::bench {

struct PanelServices {
  explicit PanelServices(const QString& marketMode, bool withOrders = true) {
    ensureApplication();
    auto& r = ServiceRegistry::instance();
    r.reset();
    r.put(std::make_unique<ConfigService>()).marketMode().set(marketMode);
    r.put(std::make_unique<ApiAccountService>());
    r.put(std::make_unique<LogService>());
    r.put(std::make_unique<HomePresentationBridgeService>());
    if (withOrders) {
      orders = &r.put(std::make_unique<OrderService>());
      r.put(std::make_unique<TradingSnapshotBridgeService>());
    }
    const Value main = Value::object({{ApiAccountService::kId, Value(7)},
                                      {ApiAccountService::kPlatform, Value("Binance")},
                                      {ApiAccountService::kName, Value("Main")},
                                      {ApiAccountService::kStatus, Value(1)},
                                      {ApiAccountService::kIsDefault, Value(1)}});
    AppConstants::apiAccount().assign({main});
    key = AccountKeyUtils::legacy(main);
  }
  ~PanelServices() {
    AppConstants::apiAccount().assign({});
    ServiceRegistry::instance().reset();
  }
  PanelServices(const PanelServices&) = delete;
  PanelServices& operator=(const PanelServices&) = delete;

  OrderService* orders = nullptr;
  QString key;
};

}  // namespace kw::bench
