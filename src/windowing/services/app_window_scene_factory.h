#pragma once

#include "foundation/service_registry.h"
#include "windowing/models/app_window_entry.h"
#include "windowing/models/app_window_scene_type.h"

#include <QWidget>

#include <functional>
#include <map>

namespace kw {

// Builds the page of a secondary window: given the widget it goes into and
// the window's entry, returns a new page (parented to that widget).
using AppWindowSceneBuilder = std::function<QWidget*(QWidget* parent, const AppWindowEntry& entry)>;

// Scene type to page builder. On registration every scene type gets the
// placeholder page; start-up then registers the real builders.
class AppWindowSceneFactory : public Service {
 public:
  explicit AppWindowSceneFactory(std::map<AppWindowSceneType, AppWindowSceneBuilder> builders = {});

  void onInit() override;

  // Sets or replaces the builder of one scene type.
  void registerSceneBuilder(AppWindowSceneType type, AppWindowSceneBuilder builder);
  bool hasBuilder(AppWindowSceneType type) const { return builders_.count(type) != 0; }

  // The page of the entry: its scene's builder, else the placeholder's.
  QWidget* buildScene(QWidget* parent, const AppWindowEntry& entry) const;

  static QWidget* buildPlaceholderScene(QWidget* parent, const AppWindowEntry& entry);

 private:
  std::map<AppWindowSceneType, AppWindowSceneBuilder> builders_;
};

}  // namespace kw
