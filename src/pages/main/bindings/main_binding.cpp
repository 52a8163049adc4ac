#include "pages/main/bindings/main_binding.h"

#include "blueprint_app/services/mounts/blueprint_trade_mount_service.h"
#include "blueprint_app/services/blueprint_workspace_service.h"
#include "services/system/app_notification_service.h"
#include "trading/chart_window/chart_strategy_scene_source.h"
#include "foundation/service_registry.h"
#include "pages/main/controllers/analysis_controller.h"
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_controller.h"
#include "pages/blueprint/index/controller/blueprint_controller.h"
#include "pages/main/controllers/extension_controller.h"
#include "pages/main/controllers/home_controller.h"
#include "pages/main/controllers/main_controller.h"
#include "pages/main/controllers/market_trade_controller.h"
#include "pages/blueprint/my_blueprint/my_blueprint_controller.h"
#include "pages/blueprint/node_panel/node_panel_controller.h"
#include "pages/blueprint/property_panel/property_panel_controller.h"
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager.h"

#include <memory>

namespace kw {

void MainBinding::dependencies() {
  ServiceRegistry& r = ServiceRegistry::instance();
  r.lazyPut<MainController>([] { return std::make_unique<MainController>(0); });
  r.lazyPut<AppNotificationService>([] { return std::make_unique<AppNotificationService>(); });
  r.lazyPut<HomeController>([] { return std::make_unique<HomeController>(); });
  r.lazyPut<MarketTradeController>([] { return std::make_unique<MarketTradeController>(); });
  r.lazyPut<BlueprintTradeMountService>([] { return std::make_unique<BlueprintTradeMountService>(); });
  // The factories below look their dependencies up when they run, so the
  // first look-up of the editor creates the whole chain.
  // The chart panels draw the running mounts' scenes from here; the manager
  // fills it, so it is created first and outlives the manager.
  r.lazyPut<ChartStrategySceneSource>([] { return std::make_unique<ChartStrategySceneSource>(); });
  r.lazyPut<BlueprintLiveRuntimeManager>(
      [] { return std::make_unique<BlueprintLiveRuntimeManager>(find<BlueprintTradeMountService>()); });
  // Start-up normally registered the workspace already.
  if (!r.isRegistered<BlueprintWorkspaceService>()) {
    r.lazyPut<BlueprintWorkspaceService>([] { return std::make_unique<BlueprintWorkspaceService>(); });
  }
  r.lazyPut<BlueprintController>([] {
    return std::make_unique<BlueprintController>(find<BlueprintLiveRuntimeManager>(),
                                                 find<BlueprintTradeMountService>());
  });
  r.lazyPut<MyBlueprintController>([] { return std::make_unique<MyBlueprintController>(find<BlueprintController>()); });
  r.lazyPut<NodePanelController>([] { return std::make_unique<NodePanelController>(find<BlueprintController>()); });
  r.lazyPut<BlueprintCanvasController>([] { return std::make_unique<BlueprintCanvasController>(find<BlueprintController>()); });
  r.lazyPut<PropertyPanelController>(
      [] { return std::make_unique<PropertyPanelController>(find<BlueprintController>()); });
  r.lazyPut<ExtensionController>([] { return std::make_unique<ExtensionController>(); });
  r.lazyPut<AnalysisController>(
      [] { return std::make_unique<AnalysisController>(std::make_unique<AnalysisState>()); });
}

}  // namespace kw
