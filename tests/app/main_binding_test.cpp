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

#include <gtest/gtest.h>

#include <typeindex>

namespace kw {
namespace {

class MainBindingTest : public ::testing::Test {
 protected:
  void SetUp() override { ServiceRegistry::instance().reset(); }
  void TearDown() override { ServiceRegistry::instance().reset(); }
  ServiceRegistry& registry_ = ServiceRegistry::instance();
};

template <class... T>
std::vector<std::pair<bool, bool>> states(ServiceRegistry& r) {
  return {{r.isRegistered<T>(), r.hasInstance<T>()}...};
}

TEST_F(MainBindingTest, RegistersFourteenFactoriesAndCreatesNothing) {
  MainBinding().dependencies();
  const auto got = states<MainController, AppNotificationService, HomeController, MarketTradeController,
                          BlueprintTradeMountService, ChartStrategySceneSource, BlueprintLiveRuntimeManager, BlueprintWorkspaceService,
                          BlueprintController, MyBlueprintController, NodePanelController, BlueprintCanvasController,
                          PropertyPanelController, ExtensionController, AnalysisController>(registry_);
  EXPECT_EQ(got, (std::vector<std::pair<bool, bool>>(15, {true, false})));
  EXPECT_TRUE(registry_.instanceOrder().empty());
}

TEST_F(MainBindingTest, FirstLookUpOfTheEditorCreatesItsChain) {
  MainBinding().dependencies();
  BlueprintController& editor = find<BlueprintController>();
  ASSERT_TRUE(registry_.hasInstance<BlueprintTradeMountService>());
  ASSERT_TRUE(registry_.hasInstance<BlueprintLiveRuntimeManager>());
  EXPECT_EQ(&editor.mountService(), &find<BlueprintTradeMountService>());
  EXPECT_EQ(&editor.runtimeManager(), &find<BlueprintLiveRuntimeManager>());
  EXPECT_EQ(&editor.runtimeManager().mountService(), &find<BlueprintTradeMountService>());
  EXPECT_EQ(registry_.instanceOrder(),
            (std::vector<std::type_index>{typeid(BlueprintTradeMountService), typeid(ChartStrategySceneSource),
                                          typeid(BlueprintLiveRuntimeManager), typeid(BlueprintWorkspaceService),
                                          typeid(BlueprintController)}))
      << "the scene source the manager fills outlives it";
}

TEST_F(MainBindingTest, KeepsTheWorkspaceThatStartUpRegistered) {
  BlueprintWorkspaceService& workspace = registry_.put(std::make_unique<BlueprintWorkspaceService>());
  MainBinding().dependencies();
  EXPECT_EQ(&find<BlueprintWorkspaceService>(), &workspace);
  // Removed, it stays removed: no factory of the binding stands behind it.
  registry_.remove<BlueprintWorkspaceService>();
  EXPECT_FALSE(registry_.isRegistered<BlueprintWorkspaceService>());
}

TEST_F(MainBindingTest, ControllersStartAsTheTableSaysAndComeBackAfterRemoval) {
  MainBinding().dependencies();
  EXPECT_EQ(find<MainController>().activeIndex(), 0);
  EXPECT_EQ(find<PropertyPanelController>().activeTab(), BlueprintPropertyPanelTab::property);
  EXPECT_EQ(find<AnalysisController>().state().title.current(), QString());

  find<MainController>().setActiveNavIndex(2);
  EXPECT_TRUE(registry_.remove<MainController>());
  EXPECT_TRUE(registry_.isRegistered<MainController>());
  EXPECT_EQ(find<MainController>().activeIndex(), 0);
}

}  // namespace
}  // namespace kw
