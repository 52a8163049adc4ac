#include "trading/presentation/home_presentation_bindings.h"

#include "foundation/service_registry.h"
#include "services/market_data/chart_window_directory.h"
#include "services/market_data/web_socket_stream_service.h"
#include "services/settings/config_service_neighbours.h"
#include "trading/chart_window/chart_window_model.h"
#include "trading/presentation/home_presentation_bridge_service.h"

#include <utility>

namespace kw {
namespace {

// The hub's view of the registered bridge. Every window the hub is handed
// comes from the board's snapshot, so it is one of the board's chart models.
class BridgeChartWindowDirectory final : public ChartWindowDirectory {
 public:
  void point(HomePresentationBridgeService& bridge) { bridge_ = &bridge; }

  std::vector<ChartWindowFeed*> chartWindowsSnapshot() const override {
    const std::vector<ChartWindowModel*> models = bridge_->chartWindowsSnapshot();
    return std::vector<ChartWindowFeed*>(models.begin(), models.end());
  }
  QString activeChartWindowKey() const override { return bridge_->activeChartWindowKey(); }
  QString chartWindowKey(const ChartWindowFeed& window) const override {
    return bridge_->chartWindowKey(static_cast<const ChartWindowModel&>(window));
  }
  bool isChartWindowActive(const ChartWindowFeed& window) const override {
    return bridge_->isChartWindowActive(static_cast<const ChartWindowModel&>(window));
  }
  QCoro::Task<void> refreshChartData(ChartWindowFeed& window, bool showLoading, bool preserveDataOnEmpty) override {
    return bridge_->refreshChartData(static_cast<ChartWindowModel&>(window), showLoading, preserveDataOnEmpty);
  }
  QCoro::Task<void> resetChartsForMode() override { return bridge_->resetChartsForMode(); }

 private:
  HomePresentationBridgeService* bridge_ = nullptr;
};

}  // namespace

void installHomePresentationBindings() {
  ConfigServiceNeighbours neighbours = ConfigServiceNeighbourBridge::neighbours();
  neighbours.resetChartsForMode = []() -> std::optional<QCoro::Task<void>> {
    HomePresentationBridgeService* bridge = tryFind<HomePresentationBridgeService>();
    if (!bridge) return std::nullopt;
    return bridge->resetChartsForMode();
  };
  neighbours.resetDataListForMarketMode = [](QString mode) -> std::optional<QCoro::Task<void>> {
    HomePresentationBridgeService* bridge = tryFind<HomePresentationBridgeService>();
    if (!bridge) return std::nullopt;
    return bridge->resetDataListForMarketMode(std::move(mode));
  };
  ConfigServiceNeighbourBridge::install(std::move(neighbours));

  WebSocketStreamService::installChartWindowDirectory([]() -> ChartWindowDirectory* {
    HomePresentationBridgeService* bridge = tryFind<HomePresentationBridgeService>();
    if (!bridge) return nullptr;
    static BridgeChartWindowDirectory directory;
    directory.point(*bridge);
    return &directory;
  });
}

}  // namespace kw
