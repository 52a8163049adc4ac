/*
 * Maps each scene type to a function that makes its page, and falls back to the placeholder page
 * when none is usable.
 */
#include "windowing/services/app_window_scene_factory.h"

#include "windowing/widgets/app_window_placeholder_page.h"

namespace kw {

AppWindowSceneFactory::AppWindowSceneFactory(std::map<AppWindowSceneType, AppWindowSceneBuilder> builders)
    : builders_(std::move(builders)) {}

void AppWindowSceneFactory::onInit() {
  for (AppWindowSceneType type : kAllAppWindowSceneTypes) {
    // Builders given to the constructor or registered earlier are kept; only missing types are
    // filled.
    if (!builders_.count(type)) builders_[type] = &AppWindowSceneFactory::buildPlaceholderScene;
  }
}

void AppWindowSceneFactory::registerSceneBuilder(AppWindowSceneType type, AppWindowSceneBuilder builder) {
  builders_[type] = std::move(builder);
}

QWidget* AppWindowSceneFactory::buildScene(QWidget* parent, const AppWindowEntry& entry) const {
  auto it = builders_.find(entry.scene());
  // An entry can exist yet hold an empty function, and calling that would throw
  // std::bad_function_call, so both lookups test for it too.
  if (it == builders_.end() || !it->second) it = builders_.find(AppWindowSceneType::placeholder);
  if (it == builders_.end() || !it->second) return buildPlaceholderScene(parent, entry);
  return it->second(parent, entry);
}

QWidget* AppWindowSceneFactory::buildPlaceholderScene(QWidget* parent, const AppWindowEntry& entry) {
  return new AppWindowPlaceholderPage(entry, parent);
}

}  // namespace kw
