// The order window's choices and computed values: order types, time in
// force, the TP/SL offer, quantity units, the percent slider, the derived
// values, the lever dialog and number formatting.
#include "pages/window/create_order/create_order_controller.h"

namespace kw {

std::vector<Value> CreateOrderController::resolveOrderTypeOptions() const { return {}; }
void CreateOrderController::setOrderType(const std::optional<QString>&) {}
QStringList CreateOrderController::resolveTimeInForceOptions() const { return {}; }
void CreateOrderController::syncOrderTypeSelection() {}
void CreateOrderController::syncTimeInForceSelection() {}
void CreateOrderController::syncTpSlAvailability() {}
bool CreateOrderController::shouldShowTpSlCheckbox() const { return false; }
bool CreateOrderController::shouldShowSpotTpSlInputsSection() const { return false; }
bool CreateOrderController::isSpotStopLossOrderType() const { return false; }
bool CreateOrderController::isStopLossOrderTypeSelected() const { return false; }
bool CreateOrderController::shouldHideSpotTpSlOption() const { return false; }
bool CreateOrderController::hideSpotTpSlCheckboxByOrderType() const { return false; }
bool CreateOrderController::isCurrentAccountHtx() const { return false; }
bool CreateOrderController::isCurrentAccountOkx() const { return false; }
bool CreateOrderController::isLimitLikeOrderType() const { return false; }
QString CreateOrderController::quantityUnitLabel() const { return suffix_.current(); }
QString CreateOrderController::spotQuantityDefaultUnit() const { return {}; }
bool CreateOrderController::isSpotNotionalInputMode() const { return false; }
QString CreateOrderController::spotQuantityMainLabel() const { return {}; }
void CreateOrderController::setQuantityUnitMode(const QString&) {}
void CreateOrderController::onQuantityPercentChanged(double) {}
void CreateOrderController::syncSpotQuantityUnitMode() {}
void CreateOrderController::syncQuantityPercentFromInput(double) {}
void CreateOrderController::setQuantityInput(double) {}
double CreateOrderController::calcQuantityByPercent(double) const { return 0; }
std::optional<double> CreateOrderController::notionalToQuantity(const QString&, double, double) const {
  return std::nullopt;
}
std::optional<double> CreateOrderController::unitToBaseQuantity(const QString&, double, double) const {
  return std::nullopt;
}
std::optional<double> CreateOrderController::toDisplayOpenQuantity(std::optional<double>) const { return std::nullopt; }
void CreateOrderController::recalculateDerived(bool) {}
double CreateOrderController::resolveOrderPrice() const { return 0; }
double CreateOrderController::resolveLever() const { return 1; }
double CreateOrderController::resolveSpotMaxTradableBaseQuantity() const { return 0; }
double CreateOrderController::resolveSpotTradableDisplayQuantity() const { return 0; }
QString CreateOrderController::resolveSpotTradableDisplayAsset() const { return {}; }
double CreateOrderController::resolveSpotEstimatedFee() const { return 0; }
QString CreateOrderController::spotEstimatedFeeRateLabel() const { return {}; }
double CreateOrderController::resolveSpotFeeRate() const { return 0.001; }
void CreateOrderController::setSpotProfitUnitMode(const QString&) {}
void CreateOrderController::setSpotStopLossUnitMode(const QString&) {}
QString CreateOrderController::spotProfitUnitLabel() const { return spotProfitUnitMode_.current(); }
QString CreateOrderController::spotStopLossUnitLabel() const { return spotStopLossUnitMode_.current(); }
bool CreateOrderController::isSpotTpSlPercentUnit(const QString& unit) {
  return unit.trimmed().toUpper() == QLatin1String("PERCENT");
}
void CreateOrderController::syncSpotTpSlUnitMode() {}
QString CreateOrderController::normalizeSpotTpSlUnit(const QString&) const { return {}; }
void CreateOrderController::setTriggerPriceType(const QString&) {}
void CreateOrderController::initLeverDialog() {}
void CreateOrderController::updateTempLever(qint64) {}
void CreateOrderController::syncTempLeverFromInput(const QString&) {}
QCoro::Task<bool> CreateOrderController::confirmLeverDialog(QWidget*) { co_return false; }
QString CreateOrderController::formatValue(std::optional<double>, int, const QString& emptyText) { return emptyText; }
QString CreateOrderController::formatValueWithUnit(std::optional<double>, const QString&) { return {}; }

}  // namespace kw
