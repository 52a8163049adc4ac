#pragma once

#include "services/accounts/api_account_service.h"
#include "services/market_data/web_socket_stream_service.h"
#include "services/order/order_service.h"
#include "common/utils/app_support_paths.h"
#include "services/settings/config_service.h"
#include "trading/chart_window/back_test_chart_visual_scene_builder.h"
#include "trading/chart_window/chart_window_model.h"
#include "trading/chart_window/loading_view_builder.h"
#include "trading/trade_lines/trade_line_interaction_coordinator.h"
#include "trading/trade_lines/trading_snapshot_bridge_service.h"
#include "common/utils/app_alert_dialog.h"
#include "common/values/app_constants.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "support/recorded_alerts.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kw::test {

inline JovTradeLine tradeLine(double price, QString group, double opacity = 1.0) {
  JovTradeLine line;
  line.price = price;
  line.type = JovTradeLineType::limitOrder;
  line.label = QStringLiteral("Limit order");
  line.groupKey = std::move(group);
  line.draggable = true;
  line.opacity = opacity;
  return line;
}

// A panel among the services it reads, on manual time, its settings file in
// a scratch folder.
class ChartWindowModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& r = ServiceRegistry::instance();
    r.reset();
    config = &r.put(std::make_unique<ConfigService>());
    r.put(std::make_unique<OrderService>());
    snapshots = &r.put(std::make_unique<TradingSnapshotBridgeService>());
    hub = &r.put(std::make_unique<WebSocketStreamService>());
    AppConstants::apiAccount().assign({});
    AppAlertDialog::installPresenter(alerts);
  }
  void TearDown() override {
    AppAlertDialog::installPresenter(nullptr);
    BackTestChartVisualSceneBuilder::install({});
    LoadingViewBuilder::install({});
    AppConstants::apiAccount().assign({});
    ServiceRegistry::instance().reset();
  }

  std::unique_ptr<ChartWindowModel> panel(const QString& symbol = QStringLiteral("BTCUSDT"),
                                          const QString& type = QStringLiteral("Futures"),
                                          std::optional<QString> mode = QStringLiteral("USDT")) {
    return std::make_unique<ChartWindowModel>(ChartWindowModelArgs{.symbol = symbol,
                                                                   .prefix = QStringLiteral("BTC"),
                                                                   .suffix = QStringLiteral("USDT"),
                                                                   .type = type,
                                                                   .mode = std::move(mode),
                                                                   .interval = QStringLiteral("15m")});
  }

  ScopedManualTime time;
  QTemporaryDir supportDir;
  ScopedAppSupportRoot supportRoot{supportDir.path()};
  ConfigService* config = nullptr;
  TradingSnapshotBridgeService* snapshots = nullptr;
  WebSocketStreamService* hub = nullptr;
  std::shared_ptr<RecordedAlerts> alerts = std::make_shared<RecordedAlerts>();
};

}  // namespace kw::test
