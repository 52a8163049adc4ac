#include "trading/use_cases/open_order_cancel_use_case.h"

#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "foundation/service_registry.h"
#include "services/platform/rows/order_move_guard.h"
#include "services/order/order_service.h"
#include "services/system/audio_service.h"

#include <optional>

namespace kw {

QCoro::Task<OrderResult> OpenOrderCancelUseCase::cancelOrder(QString accountKey, OpenOrderCancelKind kind, Value row) {
  if (kind == OpenOrderCancelKind::spot) {
    QCoro::Task<OrderResult> spot = orderService_.cancelSpotOrderByAccountKey(std::move(accountKey), std::move(row));
    co_return co_await std::move(spot);
  }
  QCoro::Task<OrderResult> futures = orderService_.cancelFuturesOrderByAccountKey(std::move(accountKey), std::move(row));
  co_return co_await std::move(futures);
}

QCoro::Task<bool> OpenOrderCancelUseCase::execute(OpenOrderCancelIntent intent, OpenOrderCancelPanel panel) {
  const Value row = intent.row;
  const QString title = QStringLiteral("cancel_failed");
  const QString accountKey = value_readers::valueText(row.value(QStringLiteral("accountKey"))).trimmed();
  if (accountKey.isEmpty()) {
    if (panel.onFailure) {
      QCoro::Task<void> shown = panel.onFailure(title, tr(QStringLiteral("missing_account_info_cannot_cancel")));
      co_await std::move(shown);
    }
    co_return false;
  }
  if (panel.isCanceling && panel.isCanceling(row)) co_return false;
  // A move of this order (a dragged line, an edit) would place it again
  // after the cancel: the cancel waits for no move and runs beside none.
  const QSet<QString> keys = OrderMoveGuard::keysOf(accountKey, row);
  std::optional<OrderMoveGuard::Ticket> ticket;
  if (!keys.isEmpty() && !(ticket = orderService_.moveGuard().tryBegin(keys))) {
    const OrderResult busy =
        OrderService::moveInProgress(value_readers::valueText(row.value(QStringLiteral("platform"))).trimmed());
    if (panel.onFailure) {
      QCoro::Task<void> shown = panel.onFailure(title, busy.message.value_or(QString()));
      co_await std::move(shown);
    }
    co_return false;
  }
  const auto unmark = [&] {
    if (panel.setCanceling) panel.setCanceling(row, false);
  };
  if (panel.setCanceling) panel.setCanceling(row, true);

  OrderResult result;
  try {
    QCoro::Task<OrderResult> cancelling = cancelOrder(accountKey, intent.kind, row.shallowCopy());
    result = co_await std::move(cancelling);
  } catch (...) {
    unmark();
    throw;
  }
  ticket.reset();
  if (result.success) {
    if (AudioService* audio = tryFind<AudioService>()) audio->playClosePosition();
    unmark();
    co_return true;
  }
  if (AudioService* audio = tryFind<AudioService>()) audio->playError();
  const QString message = result.message.value_or(QString()).trimmed();
  if (panel.onFailure) {
    QCoro::Task<void> shown = panel.onFailure(title, message.isEmpty() ? tr(QStringLiteral("please_retry_later")) : message);
    co_await std::move(shown);
  }
  unmark();
  co_return false;
}

}  // namespace kw
