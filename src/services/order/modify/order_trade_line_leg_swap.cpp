// OrderService: a dragged protective leg replaced by placing the new one
// before cancelling the old, for the exchanges that hold both at once.
#include "common/i18n/translation.h"
#include "foundation/diagnostics.h"
#include "services/order/order_service.h"

namespace kw {

QCoro::Task<OrderResult> OrderService::placeLegThenCancelOld(QString accountKey, Value cancelRow,
                                                             OrderRequest request, bool isTakeProfit) {
  const LifetimeGuard guard = lifetime_.guard();
  QCoro::Task<OrderResult> submitting = submitOrderByAccountKey(accountKey, request);
  const OrderResult placed = co_await std::move(submitting);
  // A refusal costs nothing: the old leg still protects the position.
  if (!guard || !placed.success) co_return placed;
  QCoro::Task<OrderResult> cancelling = cancelFuturesOrderByAccountKey(accountKey, cancelRow);
  const OrderResult cancel = co_await std::move(cancelling);
  if (!guard || cancel.success) co_return placed;
  const QString reason = cancel.message.value_or(QString()).trimmed();
  const bool gone = isCancelFailureForGoneOrder(cancel);
  debugPrint(QStringLiteral("[TradeLine][modify-tpsl][leg-swap][cancel-failed] accountKey=") + accountKey +
             QStringLiteral(" symbol=") + request.symbol + QStringLiteral(" oldGone=") +
             (gone ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(" message=") + reason);
  wsScheduleFuturesOpenOrdersRefresh(accountKey.trimmed(), true);
  // The old leg fired or left meanwhile: the new one alone stands, and the
  // cancel's answer says what became of the old.
  if (gone) co_return cancel;
  const QString leg = tr(isTakeProfit ? QStringLiteral("take_profit") : QStringLiteral("stop_loss"));
  co_return OrderResult::fail(
      tr(QStringLiteral("tpsl_old_leg_left_beside_new_reason"),
         {{QStringLiteral("leg"), leg}, {QStringLiteral("reason"), reason}}),
      cancel.platform.isEmpty() ? placed.platform : cancel.platform, QStringLiteral("tpsl-old-leg-left"), cancel.raw);
}

}  // namespace kw
