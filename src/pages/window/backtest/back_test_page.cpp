#include "pages/window/backtest/back_test_page.h"

#include "common/utils/app_alert_dialog.h"

namespace kw {

QCoro::Task<void> BackTestPage::openWindow(BackTestLaunch, QObject* context) {
  auto shown = AppAlertDialog::show(context, QStringLiteral("window_not_available_yet"), AppAlertType::warning);
  co_await shown;
}

}  // namespace kw
