#pragma once

#include "foundation/value.h"
#include "windowing/models/app_window_chrome_config.h"
#include "windowing/models/app_window_container_type.h"
#include "windowing/models/app_window_scene_type.h"

#include <QSizeF>
#include <QString>

#include <optional>

namespace kw {

// A window a caller wants opened. The window id is made when the request
// is: the scene key, "_" and the time in microseconds since the epoch.
struct AppWindowOpenRequest {
  AppWindowOpenRequest(AppWindowSceneType scene, QString title);

  QString windowId;
  AppWindowSceneType scene;
  // May be empty or blank: resolvedTitle() then gives the scene's default.
  QString title;
  // Scene parameters (symbol, interval, ids) read by the scene page.
  Value arguments = Value::map();
  // Windows with the same non-blank key are one window.
  std::optional<QString> singletonKey;
  // The window this one belongs to.
  std::optional<QString> parentWindowId;
  // Logical pixels; the window manager supplies a size when absent.
  std::optional<QSizeF> preferredSize;
  std::optional<QSizeF> minSize;
  AppWindowContainerType containerType = AppWindowContainerType::regular;
  AppWindowChromeConfig chrome;

  // The title trimmed, or the scene's default title when that is empty.
  QString resolvedTitle() const;

  // "<scene key>_<microseconds>". Two ids asked for within one microsecond
  // (or one tick of a coarse clock) still differ: the number moves on by
  // one past the last id handed out.
  static QString makeWindowId(AppWindowSceneType scene);
};

}  // namespace kw
