#pragma once

// Chart windows opened through the real window manager: the windowing test
// engine, the settings, the chart scene's builder and the host that shows
// the windows.
#include "pages/window/chart/chart_window_standalone_page.h"
#include "services/settings/config_service.h"
#include "windowing/widgets/app_window_collection_host.h"
#include "windowing/windowing_test_support.h"

#include <memory>

namespace kw::test {

class ChartWindowSceneTest : public windowing_test::WindowingTest {
 protected:
  void SetUp() override {
    WindowingTest::SetUp();
    manager->syncPlatformViews(engine.viewMetrics());
    config = &ServiceRegistry::instance().put(std::make_unique<ConfigService>());
    find<AppWindowSceneFactory>().registerSceneBuilder(AppWindowSceneType::chart,
                                                       [](QWidget* parent, const AppWindowEntry& entry) -> QWidget* {
                                                         return ChartWindowStandalonePage::fromEntry(entry, parent);
                                                       });
    collection = std::make_unique<AppWindowCollectionHost>(engine, [](QWidget* parent) { return new QWidget(parent); });
  }
  void TearDown() override {
    collection.reset();
    WindowingTest::TearDown();
  }

  ConfigService* config = nullptr;
  std::unique_ptr<AppWindowCollectionHost> collection;
};

}  // namespace kw::test
