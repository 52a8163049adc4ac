#include "exchanges/shared/order_settle.h"

#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "foundation/diagnostics.h"
#include "foundation/scheduler.h"

namespace kw::exchange_shared {

QCoro::Task<OrderResult> settleByLookUp(SettleLabels labels, OrderLookUp lookUp, QString tag, QString clientOrderId,
                                        QString requestId, FoundRow foundRow, NotFound notFound) {
  OrderLookUpAnswer found;
  for (int round = 0; round < 2; ++round) {
    if (round > 0) co_await scheduler().delay(kLookUpAgainAfterMs);
    auto looking = lookUp();
    found = co_await std::move(looking);
    if (found.row) {
      debugPrint(QStringLiteral("[%1][%2][settle] requestId=%3 clientOrderId=%4 found")
                     .arg(labels.platform, tag, requestId, clientOrderId));
      if (foundRow) {
        OrderResult result = foundRow(*found.row);
        result.platform = labels.platform;
        result.requestId = requestId;
        co_return result;
      }
      co_return OrderResult::ok(labels.platform, *found.row, requestId);
    }
  }
  debugPrint(QStringLiteral("[%1][%2][settle] requestId=%3 clientOrderId=%4 not confirmed, not resent: %5")
                 .arg(labels.platform, tag, requestId, clientOrderId, value_readers::valueText(found.answer)));
  if (notFound) {
    OrderResult result = notFound(found.answer);
    result.platform = labels.platform;
    result.requestId = requestId;
    co_return result;
  }
  co_return OrderResult::fail(tr(labels.unconfirmedKey, {{QStringLiteral("clientOrderId"), clientOrderId}}),
                              labels.platform, requestId,
                              found.answer.isNull() ? std::nullopt : std::optional<Value>(found.answer));
}

}  // namespace kw::exchange_shared
