#pragma once
// The run windows' root pages in their window scene over the real editor.

#include "pages/blueprint/index/controller/blueprint_controller_fixture.h"
#include "windowing/widgets/app_window_scene_scope.h"

#include <QWidget>

#include <memory>
#include <vector>

namespace kw::test {

// Arguments with a blueprint id and a symbol, and the given entries.
inline Value runWindowArgumentsWith(std::initializer_list<std::pair<QString, Value>> entries) {
  Value arguments = Value::object({{QStringLiteral("blueprintId"), "bp"}, {QStringLiteral("symbol"), "BTCUSDT"}});
  for (const auto& [key, value] : entries) arguments.insert(key, value);
  return arguments;
}

template <class Page>
class StrategyRunStandaloneFixture : public BlueprintControllerFixture {
 protected:
  void SetUp() override {
    BlueprintControllerFixture::SetUp();
    make();
    load();
  }
  void TearDown() override {
    scopes.clear();
    time->advance(1000);
    if (editor != nullptr) ServiceRegistry::instance().remove<BlueprintController>({}, true);
    BlueprintControllerFixture::TearDown();
  }
  // The editor as the application registers it.
  void registerEditor() { editor = &ServiceRegistry::instance().put(std::move(controller)); }

  // A root page of the window in its scene; the scene lives until TearDown
  // or until the test drops it from scopes.
  Page* openIn(const QString& windowId, AppWindowSceneType scene, const Value& arguments, const QString& title) {
    auto scope = std::make_unique<AppWindowSceneScope>(
        AppWindowEntry(windowId, scene, title, arguments, AppWindowLifecycleState::attached),
        [](QWidget* parent, const AppWindowEntry& entry) { return Page::fromEntry(entry, parent); });
    auto* page = qobject_cast<Page*>(scope->page());
    scopes.push_back(std::move(scope));
    return page;
  }

  BlueprintController* editor = nullptr;
  std::vector<std::unique_ptr<AppWindowSceneScope>> scopes;
};

}  // namespace kw::test
