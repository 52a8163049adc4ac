#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_chart_interval_sync.h"

#include "common/utils/app_alert_dialog.h"

namespace kw {

QCoro::Task<bool> BlueprintTradeMountChartIntervalSync::syncForDocument(BlueprintDocumentPtr, QString, QString,
                                                                         BlueprintTradeMountIntervalSyncOptions) {
  auto shown = AppAlertDialog::show(nullptr, QStringLiteral("window_not_available_yet"), AppAlertType::warning);
  co_await shown;
  co_return false;
}

}  // namespace kw
