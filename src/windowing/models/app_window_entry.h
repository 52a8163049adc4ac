#pragma once

#include "foundation/value.h"
#include "windowing/models/app_window_chrome_config.h"
#include "windowing/models/app_window_container_type.h"
#include "windowing/models/app_window_lifecycle_state.h"
#include "windowing/models/app_window_scene_type.h"

#include <QDateTime>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

namespace kw {

// One window of the application: its id, what it shows, its title, the
// scene's arguments, the engine view it is shown in, its size wishes,
// container kind and chrome. The arguments are copied on construction, so
// later changes to the caller's map do not show; every copy made with
// copyWith holds a fresh copy of them and is a new entry (see revision()).
class AppWindowEntry {
 public:
  AppWindowEntry(QString windowId, AppWindowSceneType scene, QString title, const Value& arguments,
                 AppWindowLifecycleState lifecycleState, std::optional<qint64> viewId = std::nullopt,
                 std::optional<QString> singletonKey = std::nullopt,
                 std::optional<QString> parentWindowId = std::nullopt,
                 std::optional<QSizeF> preferredSize = std::nullopt, std::optional<QSizeF> minSize = std::nullopt,
                 AppWindowContainerType containerType = AppWindowContainerType::regular,
                 AppWindowChromeConfig chrome = {}, std::optional<QDateTime> createdAt = std::nullopt);

  const QString& windowId() const { return windowId_; }
  AppWindowSceneType scene() const { return scene_; }
  const QString& title() const { return title_; }
  // A map; read it, never change it.
  const Value& arguments() const { return arguments_; }
  AppWindowLifecycleState lifecycleState() const { return lifecycleState_; }
  const std::optional<qint64>& viewId() const { return viewId_; }
  const std::optional<QString>& singletonKey() const { return singletonKey_; }
  const std::optional<QString>& parentWindowId() const { return parentWindowId_; }
  const std::optional<QSizeF>& preferredSize() const { return preferredSize_; }
  const std::optional<QSizeF>& minSize() const { return minSize_; }
  AppWindowContainerType containerType() const { return containerType_; }
  const AppWindowChromeConfig& chrome() const { return chrome_; }
  const QDateTime& createdAt() const { return createdAt_; }
  // The entry's own identity: a new number for every entry made, copyWith's
  // included, kept by plain copies. Dependents tell a replaced entry by it;
  // the arguments' container says nothing once copies share it.
  quint64 revision() const { return revision_; }

  // What copyWith changes. An absent (or null) arguments, lifecycle state
  // or title keeps the old one; viewId tells absent (keep) from an explicit
  // std::nullopt inside (clear).
  struct Changes {
    Value arguments = {};
    std::optional<AppWindowLifecycleState> lifecycleState = {};
    std::optional<QString> title = {};
    std::optional<std::optional<qint64>> viewId = {};
  };
  // Every other field is kept, createdAt included.
  AppWindowEntry copyWith(const Changes& changes) const;

  bool canReuseAsPlaceholder() const {
    return scene_ == AppWindowSceneType::placeholder && lifecycleState_ == AppWindowLifecycleState::attached;
  }

  // The entry as a command or shortcut argument ({"windowEntry": ...}), and
  // back; fromArgument gives null for any other value.
  Value toArgument() const;
  static std::shared_ptr<const AppWindowEntry> fromArgument(const Value& value);

 private:
  QString windowId_;
  AppWindowSceneType scene_;
  QString title_;
  Value arguments_;
  AppWindowLifecycleState lifecycleState_;
  std::optional<qint64> viewId_;
  std::optional<QString> singletonKey_;
  std::optional<QString> parentWindowId_;
  std::optional<QSizeF> preferredSize_;
  std::optional<QSizeF> minSize_;
  AppWindowContainerType containerType_;
  AppWindowChromeConfig chrome_;
  QDateTime createdAt_;
  quint64 revision_;
};

}  // namespace kw
