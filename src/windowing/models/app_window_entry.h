#pragma once

#include "foundation/value.h"
#include "windowing/models/app_window_lifecycle_state.h"
#include "windowing/models/app_window_scene_type.h"

#include <QString>

#include <optional>

namespace kw {

// One window of the application: its id, what it shows, its title, the
// scene's arguments and the engine view it is shown in. The arguments are
// copied on construction, so later changes to the caller's map do not show.
// (Placement, chrome and container kind join with the window manager.)
class AppWindowEntry {
 public:
  AppWindowEntry(QString windowId, AppWindowSceneType scene, QString title, const Value& arguments,
                 AppWindowLifecycleState lifecycleState, std::optional<qint64> viewId = std::nullopt,
                 std::optional<QString> singletonKey = std::nullopt,
                 std::optional<QString> parentWindowId = std::nullopt);

  const QString& windowId() const { return windowId_; }
  AppWindowSceneType scene() const { return scene_; }
  const QString& title() const { return title_; }
  // A map; read it, never change it.
  const Value& arguments() const { return arguments_; }
  AppWindowLifecycleState lifecycleState() const { return lifecycleState_; }
  const std::optional<qint64>& viewId() const { return viewId_; }
  const std::optional<QString>& singletonKey() const { return singletonKey_; }
  const std::optional<QString>& parentWindowId() const { return parentWindowId_; }

  bool canReuseAsPlaceholder() const {
    return scene_ == AppWindowSceneType::placeholder && lifecycleState_ == AppWindowLifecycleState::attached;
  }

 private:
  QString windowId_;
  AppWindowSceneType scene_;
  QString title_;
  Value arguments_;
  AppWindowLifecycleState lifecycleState_;
  std::optional<qint64> viewId_;
  std::optional<QString> singletonKey_;
  std::optional<QString> parentWindowId_;
};

}  // namespace kw
