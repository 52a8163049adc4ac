#include "blueprint_app/services/gateway/blueprint_live_runtime_market_data_services.h"

#include "foundation/service_registry.h"
#include "services/market_data/web_socket_stream_service.h"
#include "trading/chart_window/chart_window_model.h"
#include "trading/presentation/home_presentation_bridge_service.h"

namespace kw {

bool BlueprintLiveRuntimeMarketDataServices::hasKlineHub() const { return isRegistered<WebSocketStreamService>(); }

QCoro::Task<void> BlueprintLiveRuntimeMarketDataServices::unsubscribeKline(QString symbol, QString interval) const {
  auto* hub = tryFind<WebSocketStreamService>();
  if (!hub) co_return;
  auto task = hub->unsubscribeKline(std::move(symbol), std::move(interval));
  co_await std::move(task);
}

std::vector<BlueprintRuntimeChartWindow> BlueprintLiveRuntimeMarketDataServices::chartWindows() const {
  std::vector<BlueprintRuntimeChartWindow> windows;
  auto* bridge = tryFind<HomePresentationBridgeService>();
  if (!bridge) return windows;
  for (ChartWindowModel* panel : bridge->chartWindowsSnapshot()) {
    if (!panel) continue;
    BlueprintRuntimeChartWindow window;
    window.key = bridge->chartWindowKey(*panel);
    window.symbol = panel->symbol();
    window.interval = panel->interval();
    window.type = panel->type();
    window.active = bridge->isChartWindowActive(*panel);
    window.candles = panel->klines().current();
    windows.push_back(std::move(window));
  }
  return windows;
}

QString BlueprintLiveRuntimeMarketDataServices::activeChartWindowKey() const {
  auto* bridge = tryFind<HomePresentationBridgeService>();
  return bridge ? bridge->activeChartWindowKey() : QString();
}

}  // namespace kw
