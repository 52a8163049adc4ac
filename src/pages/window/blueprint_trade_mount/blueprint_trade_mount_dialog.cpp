#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_dialog.h"

#include "common/utils/app_alert_dialog.h"

namespace kw {

QCoro::Task<void> BlueprintTradeMountDialog::show(QObject* context, BlueprintTradeMountShowOptions) {
  auto shown = AppAlertDialog::show(context, QStringLiteral("window_not_available_yet"), AppAlertType::warning);
  co_await shown;
}

QCoro::Task<void> BlueprintTradeMountDialog::openWindow(QString, QString, QString, QString, QString, QString,
                                                        BlueprintTradeMountOpenOptions options) {
  auto shown =
      AppAlertDialog::show(options.context, QStringLiteral("window_not_available_yet"), AppAlertType::warning);
  co_await shown;
}

}  // namespace kw
