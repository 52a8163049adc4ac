#pragma once

#include "foundation/value.h"
#include "kit/components/chart/chart_window_openers.h"
#include "trading/use_cases/open_order_cancel_use_case.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>

namespace kw {
class HomeDataListController;
}

namespace kw::data_list_row_actions {

// An error alert in the context while it is still on screen.
QCoro::Task<void> showErrorIn(QPointer<QWidget> context, QString title, QString message);

// The alert a use case reports its refusals and failures through: (title,
// message) in the context while it is still on screen.
std::function<QCoro::Task<void>(QString, QString)> errorAlertIn(QWidget* context);

// A request that raised instead of answering: one line, and the alert asks
// the user to try again (the raised text may carry request details).
void reportRaised(QPointer<QWidget> context, const QString& what, const QString& title, std::exception_ptr error);

// Opens the depth window of the symbol; a failure to open is reported as
// raised.
void openDepthWindow(QWidget* context, ChartWindowOpenerSymbol depth);

// Cancels the open order (a group as a whole) through the order service,
// marked in the controller's canceling set of its market while the request
// runs; refusals and failures are alerts in the context.
QCoro::Task<void> cancelOpenOrder(QWidget* context, HomeDataListController* controller, Value row,
                                  OpenOrderCancelKind kind);

}  // namespace kw::data_list_row_actions
