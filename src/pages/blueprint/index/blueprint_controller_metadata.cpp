// Project metadata and the active blueprint's execution settings.
#include "pages/blueprint/index/blueprint_controller.h"

#include "pages/blueprint/index/blueprint_metadata.h"

namespace kw {

Value BlueprintController::normalizeMetadata(const Value& metadata) const {
  return blueprint_metadata::normalizeMetadata(metadata, {});
}
QString BlueprintController::resolveDefaultExecutionAccountKey() const { return {}; }
double BlueprintController::activeExecutionFeeBps() const { return 2; }
double BlueprintController::activeExecutionFeePercent() const { return activeExecutionFeeBps() / 100; }
double BlueprintController::activeExecutionLeverage() const { return 10; }
double BlueprintController::activeExecutionMargin() const { return 10000; }
double BlueprintController::activeExecutionInitialCapital() const { return 10000; }
QString BlueprintController::activeExecutionContractMode() const { return QStringLiteral("USDT"); }
QString BlueprintController::activeExecutionMarketType() const { return QStringLiteral("spot"); }
QString BlueprintController::activeExecutionInterval() const { return QStringLiteral("15m"); }

}  // namespace kw
