#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_live_confirm.h"

#include "common/i18n/translation.h"
#include "common/utils/app_alert_dialog.h"

namespace kw {

QString tradeMountAccountLabel(const BlueprintTradeMount& mount) {
  const QString name = mount.accountName.trimmed();
  return name.isEmpty() ? mount.accountKey.trimmed() : name;
}

QString tradeMountSymbolLabel(const BlueprintTradeMount& mount) {
  const QString symbol = mount.symbol.trimmed();
  return symbol.isEmpty() ? QStringLiteral("--") : symbol;
}

QCoro::Task<bool> confirmLiveTradeMount(QWidget* view, const BlueprintTradeMount& mount, QString confirmText) {
  const QString blueprint = mount.blueprintName.trimmed();
  const QString message = tr(QStringLiteral("confirm_live_mount_start"),
                             {{QStringLiteral("account"), tradeMountAccountLabel(mount)},
                              {QStringLiteral("symbol"), tradeMountSymbolLabel(mount)},
                              {QStringLiteral("blueprint"), blueprint.isEmpty() ? QStringLiteral("-") : blueprint}});
  auto asked = AppAlertDialog::show(view, message, AppAlertType::caution,
                                    {.title = QStringLiteral("live_trading"),
                                     .confirmText = std::move(confirmText),
                                     .cancelText = QStringLiteral("cancel")});
  const std::optional<bool> answer = co_await asked;
  co_return answer == true;
}

}  // namespace kw
