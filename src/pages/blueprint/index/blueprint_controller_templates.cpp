// Templates read from the template folder.
#include "pages/blueprint/index/blueprint_controller.h"

namespace kw {

QCoro::Task<void> BlueprintController::loadBlueprintTemplatesFromDisk(QString) { co_return; }

}  // namespace kw
