#include "pages/window/blueprints_order/blue_prints_order_page.h"

#include "common/utils/app_alert_dialog.h"

namespace kw {

QCoro::Task<void> BluePrintsOrderPage::openWindow(QString mountId, std::optional<QString>, QObject* context) {
  if (mountId.trimmed().isEmpty()) co_return;
  auto shown = AppAlertDialog::show(context, QStringLiteral("window_not_available_yet"), AppAlertType::warning);
  co_await shown;
}

}  // namespace kw
