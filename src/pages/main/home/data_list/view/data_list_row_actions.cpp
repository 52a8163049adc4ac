#include "pages/main/home/data_list/view/data_list_row_actions.h"

#include "common/i18n/translation.h"
#include "common/utils/app_alert_dialog.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"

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

}  // namespace kw::data_list_row_actions
