#include "services/system/app_update_service.h"

#include "foundation/diagnostics.h"

namespace kw {

QCoro::Task<AppUpdateService*> AppUpdateService::init() { co_return this; }

QCoro::Task<void> AppUpdateService::startWatcher() {
  debugPrint(QStringLiteral("[update][watcher] update checks not available"));
  co_return;
}

}  // namespace kw
