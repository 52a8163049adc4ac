// The order window's progress dialog, its binding to its window and the
// closing of the window after an order.
#include "pages/window/create_order/create_order_controller.h"

#include "kit/widgets/dialogs/dialog_route.h"

namespace kw {

void CreateOrderController::showOrderProgressDialog() {}
void CreateOrderController::pushOrderProgressDialog(QWidget*) {}
QCoro::Task<void> CreateOrderController::hideOrderProgressDialog(bool) { co_return; }
void CreateOrderController::clearOrderDialogState() {}
void CreateOrderController::ensureOrderWindowBinding() {}
QCoro::Task<void> CreateOrderController::closeOrderWindow() { co_return; }

}  // namespace kw
