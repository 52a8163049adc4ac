#pragma once

#include "foundation/service_registry.h"

#include <QCoro/QCoroTask>

namespace kw {

// The updater. There is no native updater on this platform yet: init()
// listens to nothing and the watcher reports that checks are not available.
class AppUpdateService : public Service {
 public:
  static AppUpdateService& to() { return find<AppUpdateService>(); }

  virtual QCoro::Task<AppUpdateService*> init();
  virtual QCoro::Task<void> startWatcher();
};

}  // namespace kw
