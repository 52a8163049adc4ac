/*
 * Gives an open request its window id, fixed at construction, and its display title.
 */
#include "windowing/models/app_window_open_request.h"

#include "foundation/scheduler.h"

namespace kw {

AppWindowOpenRequest::AppWindowOpenRequest(AppWindowSceneType scene, QString title)
    : windowId(makeWindowId(scene)), scene(scene), title(std::move(title)) {}

QString AppWindowOpenRequest::resolvedTitle() const {
  const QString trimmed = title.trimmed();
  return trimmed.isEmpty() ? defaultTitle(scene) : trimmed;
}

QString AppWindowOpenRequest::makeWindowId(AppWindowSceneType scene) {
  // Runs on the UI thread only.
  static qint64 lastUs = 0;
  // With 1000 as the last number and a clock that still reads 1000, or was set back to 900, the id
  // gets 1001.
  qint64 us = clock().nowUs();
  if (us <= lastUs) us = lastUs + 1;
  lastUs = us;
  return sceneKey(scene) + QLatin1Char('_') + QString::number(us);
}

}  // namespace kw
