#include "common/services/api_key_verify_service.h"

#include "foundation/diagnostics.h"

namespace kw {

QCoro::Task<void> ApiKeyVerifyService::startStatusWatcher() {
  debugPrint(QStringLiteral("[api-key][watcher] key verification not available"));
  co_return;
}

}  // namespace kw
