#include "common/i18n/translation.h"
#include "common/utils/app_alert_dialog.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/service_registry.h"
#include "kit/widgets/dialogs/app_dialog.h"
#include "pages/main/home/data_list/controller/home_data_list_controller.h"
#include "pages/main/home/data_list/view/futures_position_dialogs.h"
#include "pages/main/home/data_list/view/futures_position_row_actions.h"
#include "pages/main/home/data_list/view/futures_position_units.h"
#include "pages/main/home/data_list/view/home_data_list_page.h"
#include "services/order/order_service.h"
#include "trading/use_cases/futures_open_order_modify_use_case.h"
#include "trading/use_cases/futures_position_tp_sl_modify_use_case.h"

#include <cmath>
#include <exception>

namespace kw {

namespace {

constexpr double kDialogWidth = 350;
constexpr double kQuantityEpsilon = FuturesPartialCloseDialog::kQuantityEpsilon;

using futures_position_actions::liveController;

// An error alert in the application's current navigation context; nothing
// without one. Completes once it has been dismissed.
QCoro::Task<void> showInNavigation(QString title, QString message) {
  QObject* navigation = ServiceRegistry::instance().navigatorContext();
  if (!navigation) co_return;
  auto shown = AppAlertDialog::show(navigation, std::move(message), AppAlertType::error, {.title = std::move(title)});
  co_await std::move(shown);
}

void reportRaised(const QString& what, std::exception_ptr error) {
  debugPrint(QStringLiteral("positions panel: ") + what + QStringLiteral(" failed: ") + describeException(error));
  spawn(showInNavigation(kw::tr(QStringLiteral("operation_failed")), kw::tr(QStringLiteral("please_retry_later"))));
}

QString text(const Value& row, const char* name) { return row.get(QLatin1String(name)).toString().trimmed(); }

QCoro::Task<bool> submitFromDialog(QPointer<HomeDataListPage> page, Value row, std::optional<double> tp,
                                   std::optional<double> sl) {
  if (!page) co_return false;
  auto submitting = page->submitPositionTpSlChange(std::move(row), {.tp = tp, .sl = sl});
  const bool done = co_await std::move(submitting);
  co_return done;
}

}  // namespace

QCoro::Task<void> HomeDataListPage::showPositionTpSlDialog(QWidget* context, Value row) {
  const QString symbol = text(row, "symbol");
  if (text(row, "accountKey").isEmpty() || symbol.isEmpty() || !(asNum(row.get(QStringLiteral("qty"))) > 0)) {
    auto refused = AppAlertDialog::show(context, QStringLiteral("missing_account_symbol_quantity_cannot_set_tp_sl"),
                                        AppAlertType::error);
    co_await std::move(refused);
    co_return;
  }
  const QString tp = FuturesPositionTpSlDialog::prefillText(asNum(row.get(QStringLiteral("tp"))), symbol);
  const QString sl = FuturesPositionTpSlDialog::prefillText(asNum(row.get(QStringLiteral("sl"))), symbol);
  const QPointer<HomeDataListPage> self(this);
  auto* dialog = new FuturesPositionTpSlDialog(
      tp, sl, [self, row](std::optional<double> takeProfit, std::optional<double> stopLoss) {
        return submitFromDialog(self, row, takeProfit, stopLoss);
      });
  auto shown = AppDialog::show<bool>(context, dialog, QStringLiteral("take_profit_stop_loss"), kDialogWidth);
  co_await std::move(shown);
}

QCoro::Task<bool> HomeDataListPage::submitPositionTpSlChange(Value row, PositionTpSlChange change) {
  auto* orders = tryFind<OrderService>();
  if (!orders) co_return false;
  HomeDataListController* controller = controller_;
  FuturesPositionTpSlModifyPanel panel;
  panel.onPendingTpSl = [controller](const Value& r, PendingFuturesTpSl values) {
    if (HomeDataListController* live = liveController(controller)) {
      live->setPendingFuturesTpSl(r, values.takeProfit, values.stopLoss);
    }
  };
  panel.onPendingTpSlCleared = [controller](const Value& r, PendingFuturesTpSlClear clear) {
    if (HomeDataListController* live = liveController(controller)) {
      live->clearPendingFuturesTpSl(r, clear.takeProfit, clear.stopLoss);
    }
  };
  panel.onMessage = [](QString message) { return showInNavigation(kw::tr(QStringLiteral("operation_failed")), message); };
  FuturesPositionTpSlModifyUseCase useCase(*orders);
  bool done = false;
  try {
    auto changing = useCase.execute(
        {.row = std::move(row), .tp = change.tp, .sl = change.sl, .clearTp = change.clearTp, .clearSl = change.clearSl},
        std::move(panel));
    done = co_await std::move(changing);
  } catch (...) {
    reportRaised(QStringLiteral("take-profit / stop-loss change"), std::current_exception());
    done = false;
  }
  co_return done;
}

QCoro::Task<void> HomeDataListPage::showFuturesPartialCloseDialog(QWidget* context, Value row) {
  const double quantity = std::fabs(asNum(row.get(QStringLiteral("qty"))));
  if (!(quantity > 0) || !std::isfinite(quantity)) {
    auto refused = AppAlertDialog::show(context, QStringLiteral("invalid_position_qty_cannot_partial_close"),
                                        AppAlertType::error);
    co_await std::move(refused);
    co_return;
  }
  const LifetimeGuard guard = lifetime_.guard();
  const QPointer<QWidget> over(context);
  auto shown = AppDialog::show<double>(
      context, new FuturesPartialCloseDialog(quantity, futures_position_units::resolve(row).quantityStep),
      QStringLiteral("partial_close"), kDialogWidth);
  const std::optional<double> entered = co_await std::move(shown);
  if (!guard || !entered) co_return;
  const bool whole = std::fabs(*entered - quantity) <= kQuantityEpsilon;
  auto closing = closeFuturesPosition(over.data(), std::move(row), whole, *entered, true);
  co_await std::move(closing);
}

QCoro::Task<bool> HomeDataListPage::submitFuturesOpenOrderInlineModify(Value row, OpenOrderInlineModify change) {
  auto* orders = tryFind<OrderService>();
  if (!orders) co_return false;
  HomeDataListController* controller = controller_;
  FuturesOpenOrderModifyPanel panel = controller_->futuresOpenOrders().bindModifyPanel(
      [controller] {
        HomeDataListController* live = liveController(controller);
        return !live || live->isClosed();
      },
      [](QString message, std::optional<QString> title) {
        return showInNavigation(title.value_or(QString()), std::move(message));
      });
  FuturesOpenOrderModifyUseCase useCase(*orders);
  bool done = false;
  try {
    auto modifying = useCase.execute({.row = std::move(row),
                                      .price = change.price,
                                      .tp = change.tp,
                                      .sl = change.sl,
                                      .clearTp = change.clearTp,
                                      .clearSl = change.clearSl},
                                     std::move(panel));
    done = co_await std::move(modifying);
  } catch (...) {
    reportRaised(QStringLiteral("open-order change"), std::current_exception());
    done = false;
  }
  co_return done;
}

}  // namespace kw
