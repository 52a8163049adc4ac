#include "pages/main/controllers/extension_controller.h"

#include "foundation/diagnostics.h"

namespace kw {

void ExtensionController::refreshOnEnter() {
  debugPrint(QStringLiteral("[extension][refresh-on-enter] extension market not available"));
}

}  // namespace kw
