#include "pages/main/home/data_list/controller/home_data_list_controller.h"

// Stubs until the spot state lands.
namespace kw {
ValueList HomeDataListController::buildCurrentSpotOpenOrderRows() const { return {}; }
QString HomeDataListController::buildSpotCancelKey(const Value&) { return {}; }
bool HomeDataListController::isSpotOrderCanceling(const Value&) const { return false; }
void HomeDataListController::setSpotOrderCanceling(const Value&, bool) {}
double HomeDataListController::resolveDisplayTpForSpotOpenOrder(const Value&, double live) const { return live; }
double HomeDataListController::resolveDisplaySlForSpotOpenOrder(const Value&, double live) const { return live; }
void HomeDataListController::scheduleReconcilePendingSpotOpenOrderTpSl(const ValueList&) {}
void HomeDataListController::reconcilePendingSpotOpenOrderTpSl(const ValueList&) {}
ValueList HomeDataListController::resolveCurrentLoginSpotAssetRows() const { return {}; }
}  // namespace kw
