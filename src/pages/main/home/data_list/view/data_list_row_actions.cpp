#include "pages/main/home/data_list/view/data_list_row_actions.h"

#include "common/i18n/translation.h"
#include "common/utils/app_alert_dialog.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/service_registry.h"
#include "pages/main/home/data_list/controller/home_data_list_controller.h"
#include "pages/main/home/data_list/view/futures_position_row_actions.h"
#include "services/order/order_service.h"

namespace kw::data_list_row_actions {

QCoro::Task<void> showErrorIn(QPointer<QWidget> context, QString title, QString message) {
  if (!context) co_return;
  auto shown = AppAlertDialog::show(context.data(), std::move(message), AppAlertType::error, {.title = std::move(title)});
  co_await std::move(shown);
}

std::function<QCoro::Task<void>(QString, QString)> errorAlertIn(QWidget* context) {
  return [over = QPointer<QWidget>(context)](QString title, QString message) {
    return showErrorIn(over, std::move(title), std::move(message));
  };
}

void reportRaised(QPointer<QWidget> context, const QString& what, const QString& title, std::exception_ptr error) {
  debugPrint(QStringLiteral("positions panel: ") + what + QStringLiteral(" failed: ") + describeException(error));
  spawn(showErrorIn(std::move(context), title, kw::tr(QStringLiteral("please_retry_later"))));
}

void openDepthWindow(QWidget* context, ChartWindowOpenerSymbol depth) {
  const QPointer<QWidget> over(context);
  spawn([](QPointer<QWidget> context, ChartWindowOpenerSymbol depth) -> QCoro::Task<void> {
    try {
      auto opening = ChartWindowOpeners::current()->showDepth(context.data(), std::move(depth));
      co_await std::move(opening);
    } catch (...) {
      reportRaised(context, QStringLiteral("depth window"), QStringLiteral("operation_failed"), std::current_exception());
    }
  }(over, std::move(depth)));
}

QCoro::Task<void> cancelOpenOrder(QWidget* context, HomeDataListController* controller, Value row,
                                  OpenOrderCancelKind kind) {
  using futures_position_actions::liveController;
  auto* orders = tryFind<OrderService>();
  if (!orders) co_return;
  const QPointer<QWidget> over(context);
  const bool spot = kind == OpenOrderCancelKind::spot;
  OpenOrderCancelPanel panel;
  panel.isCanceling = [controller, spot](const Value& r) {
    HomeDataListController* live = liveController(controller);
    return live && (spot ? live->isSpotOrderCanceling(r) : live->isFuturesOrderCanceling(r));
  };
  panel.setCanceling = [controller, spot](const Value& r, bool canceling) {
    HomeDataListController* live = liveController(controller);
    if (!live) return;
    if (spot) {
      live->setSpotOrderCanceling(r, canceling);
    } else {
      live->setFuturesOrderCanceling(r, canceling);
    }
  };
  panel.onFailure = errorAlertIn(context);
  OpenOrderCancelUseCase useCase(*orders);
  try {
    auto cancelling = useCase.execute({.row = std::move(row), .kind = kind}, std::move(panel));
    co_await std::move(cancelling);
  } catch (...) {
    reportRaised(over, spot ? QStringLiteral("spot cancel") : QStringLiteral("cancel"), QStringLiteral("cancel_failed"),
                 std::current_exception());
  }
}

}  // namespace kw::data_list_row_actions
