#include "services/platform/order_modify_paths.h"

#include "common/i18n/translation.h"

namespace kw {

QCoro::Task<OrderResult> OrderModifyPaths::changeSpotTpSlFromPanel(SpotTpSlPanelEdit edit) {
  const QString platform = edit.platform;
  QCoro::Task<std::optional<OrderResult>> setting = setSpotOrderTpSl(
      std::move(edit.accountKey), std::move(edit.row), std::move(edit.symbol), edit.stopLoss, edit.takeProfit);
  std::optional<OrderResult> set = co_await std::move(setting);
  if (set) co_return std::move(*set);
  co_return OrderResult::fail(tr(QStringLiteral("current_platform_spot_open_order_tpsl_modify_unsupported")), platform,
                              QStringLiteral("spot-open-order-tpsl-not-supported"));
}

}  // namespace kw
