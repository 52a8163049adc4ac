#include "services/order/order_service.h"

#include "common/i18n/translation.h"
#include "services/platform/rows/order_answer.h"
#include "common/models/order_rows.h"

namespace kw {

OrderResult OrderService::moveInProgress(const QString& platform) {
  return OrderResult::fail(tr(QStringLiteral("trade_line_move_in_progress")), platform,
                           QStringLiteral("modify-in-progress"));
}

OrderResult OrderService::cancelOutcomeAfterClose(const OrderResult& cancel, const QString& platform) {
  if (!cancel.success) return cancel;
  return OrderResult::fail(tr(QStringLiteral("order_cancelled_not_replaced")), platform,
                           QStringLiteral("order-cancelled-not-replaced"));
}

OrderResult OrderService::cancelledNotReplaced(const QString& accountKey, bool isFutures, const OrderResult& refused) {
  const QString reason = refused.message.value_or(QString()).trimmed();
  const QString message =
      reason.isEmpty() ? tr(QStringLiteral("order_cancelled_not_replaced"))
                       : tr(QStringLiteral("order_cancelled_not_replaced_reason"), {{QStringLiteral("reason"), reason}});
  const QString key = accountKey.trimmed();
  if (isFutures) {
    wsScheduleFuturesOpenOrdersRefresh(key, true);
  } else if (const std::optional<Value> account = findAccount(key); account && hooks_.refreshSpotOrdersAfterCancel) {
    hooks_.refreshSpotOrdersAfterCancel(toOrderAccount(key, *account));
  }
  return OrderResult::fail(message, refused.platform, refused.requestId, refused.raw);
}

bool OrderService::isCancelFailureForGoneOrder(const OrderResult& cancel) {
  if (cancel.success || !cancel.raw) return false;
  const Value& answer = *cancel.raw;
  if (OrderAnswer::settledByQuery(answer)) {
    const QString settled = OrderRows::text(answer.value(QStringLiteral("cancelSettled"))).trimmed().toLower();
    return settled == QLatin1String("missing") || settled == QLatin1String("filled") ||
           settled == QLatin1String("cancelled");
  }
  return isUnknownOrderAnswer(answer);
}

}  // namespace kw
