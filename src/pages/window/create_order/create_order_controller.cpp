// The order window's arguments, life cycle, trade prices, spot context and
// input listeners.
#include "pages/window/create_order/create_order_controller.h"

namespace kw {

CreateOrderController::CreateOrderController()
    : priceInput_(std::make_unique<InputTextController>()),
      quantityInput_(std::make_unique<InputTextController>()),
      triggerPriceInput_(std::make_unique<InputTextController>()),
      takeProfitInput_(std::make_unique<InputTextController>()),
      stopLossInput_(std::make_unique<InputTextController>()),
      leverInput_(std::make_unique<InputTextController>()) {}

CreateOrderController::~CreateOrderController() = default;

void CreateOrderController::setOrderData(std::optional<double>, std::optional<QString>, QString, QString, QString,
                                         QString) {}
void CreateOrderController::resetDialogOffset() { dialogOffset_.set(QPointF()); }
void CreateOrderController::bindManagedWindowId(const QString& id) {
  const QString trimmed = id.trimmed();
  if (trimmed != managedWindowId_) managedWindowId_ = trimmed;
}
void CreateOrderController::onInit() {}
void CreateOrderController::onReady() {}
void CreateOrderController::onClose() {}
void CreateOrderController::initData() {}
void CreateOrderController::bindAggTradeStream() {}
double CreateOrderController::resolveEffectivePrice(std::optional<int>) const { return 0; }
double CreateOrderController::resolveSpotDefaultPriceForSide() const { return 0; }
bool CreateOrderController::shouldAutoFillSpotPriceField() const { return false; }
void CreateOrderController::syncSpotDefaultPriceField(bool) {}
void CreateOrderController::setSpotPriceInput(double) {}
QString CreateOrderController::spotContextKey() const { return {}; }
void CreateOrderController::syncSpotContext() {}
bool CreateOrderController::isSpotOrder() const { return type_.current() == QLatin1String("Spot"); }
bool CreateOrderController::isSpotBuy() const { return side_.current() == 0; }
std::optional<double> CreateOrderController::parseNumeric(const QString&) { return std::nullopt; }
void CreateOrderController::attachInputListeners() {}
void CreateOrderController::onPriceInputChanged() {}
void CreateOrderController::onQuantityInputChanged() {}

}  // namespace kw
