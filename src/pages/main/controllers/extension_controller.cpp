#include "pages/main/controllers/extension_controller.h"

#include "foundation/diagnostics.h"
#include "services/system/extension_service.h"

namespace kw {

void ExtensionController::refreshOnEnter() {
  debugPrint(QStringLiteral("[extension][refresh-on-enter] extension market not available"));
}

QCoro::Task<void> ExtensionController::openExtensionDetailById(QString id) {
  const QString trimmed = id.trimmed();
  if (trimmed.isEmpty()) co_return;
  co_await ExtensionService::to().fetchExtensionDetail(trimmed);
}

}  // namespace kw
