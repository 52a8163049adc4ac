#pragma once

#include "foundation/service_registry.h"
#include "windowing/models/app_window_entry.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <vector>

namespace kw {

class AppWindowCommandBus;
class AppWindowSceneFactory;

// The one service that will open, focus and close secondary windows. The
// window registry and native windows are not built yet, so it knows no
// window and offers no way to open one.
class AppWindowManagerService : public Service {
 public:
  AppWindowManagerService(AppWindowCommandBus& commandBus, AppWindowSceneFactory& sceneFactory);

  AppWindowCommandBus& commandBus() const { return *commandBus_; }
  AppWindowSceneFactory& sceneFactory() const { return *sceneFactory_; }

  std::vector<AppWindowEntry> windows() const { return {}; }
  std::vector<AppWindowEntry> pendingWindows() const { return {}; }
  std::optional<AppWindowEntry> findWindowById(const QString&) const { return std::nullopt; }
  std::optional<AppWindowEntry> resolveWindowEntryForViewId(qint64) const { return std::nullopt; }

  // There are no secondary windows to close.
  QCoro::Task<void> closeAllSecondaryWindows();

 private:
  AppWindowCommandBus* commandBus_;
  AppWindowSceneFactory* sceneFactory_;
};

}  // namespace kw
