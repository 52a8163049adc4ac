// The futures order of the order window: checks, the entry request, its
// TP/SL attached or held pending on Binance, and the leverage step.
#include "pages/window/create_order/create_order_controller.h"

namespace kw {

QCoro::Task<void> CreateOrderController::submitFuturesOrder(int) { co_return; }
void CreateOrderController::rememberFuturesSubmitDirection(int direction) {
  if (direction == 0 || direction == 1) lastFuturesSubmitDirection_ = direction;
}
void CreateOrderController::submitCurrentOrderByKeyboard() {}
OrderTypeKind CreateOrderController::resolveOrderTypeKind() const { return OrderTypeKind::market; }
std::optional<QString> CreateOrderController::resolveFuturesQuantityValidationMessage(OrderTypeKind, const QString&,
                                                                                      const QString&,
                                                                                      const std::optional<Value>&,
                                                                                      double, double) const {
  return std::nullopt;
}
QString CreateOrderController::extractFieldFromResultRaw(const Value&, const QStringList&, const QString& fallback) {
  return fallback.trimmed();
}
QCoro::Task<bool> CreateOrderController::prepareExchangeLeverageForManualOrder(QWidget*, qint64) { co_return false; }
qint64 CreateOrderController::resolveTempLeverForSubmit() const { return 1; }

}  // namespace kw
