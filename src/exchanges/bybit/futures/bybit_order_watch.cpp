#include "exchanges/bybit/futures/bybit_order_watch.h"

#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "exchanges/bybit/market/bybit_futures_meta.h"
#include "exchanges/bybit/futures/bybit_futures_rows.h"
#include "services/platform/order_ws_session.h"

#include <QCoreApplication>

namespace kw::bybit {

namespace {

using value_readers::valueText;

QString trimmedText(const Value& value) { return value.isNull() ? QString() : valueText(value).trimmed(); }

// The quantity a partly filled order leaves open: "leavesQty" while it
// works, else "qty" less "cumExecQty" (a cancelled rest leaves 0 there).
double openQuantityOf(const Value& order) {
  const double leaves = value_readers::asDouble(order.get(QStringLiteral("leavesQty")));
  if (leaves > 0) return leaves;
  const double qty = value_readers::asDouble(order.get(QStringLiteral("qty")));
  const double done = value_readers::asDouble(order.get(QStringLiteral("cumExecQty")));
  return qty > done ? qty - done : 0;
}

// Why Bybit ended the order: its reject reason, else its cancel type, else
// its message; empty when it names none.
QString endReasonOf(const Value& order) {
  const QString reject = trimmedText(order.get(QStringLiteral("rejectReason")));
  if (!reject.isEmpty() && reject.compare(QLatin1String("EC_NoError"), Qt::CaseInsensitive) != 0) return reject;
  const QString cancelType = trimmedText(order.get(QStringLiteral("cancelType")));
  if (!cancelType.isEmpty() && cancelType.compare(QLatin1String("UNKNOWN"), Qt::CaseInsensitive) != 0) return cancelType;
  for (const char* key : {"retMsg", "msg", "message"}) {
    const QString text = trimmedText(order.get(QString::fromLatin1(key)));
    if (!text.isEmpty()) return text;
  }
  return {};
}

bool isPartlyFilled(const QString& state) {
  QString upper = state.toUpper();
  upper.remove(QLatin1Char('_'));
  return upper.startsWith(QLatin1String("PARTIALLYFILLED"));
}

OrderResult partlyClosed(const Value& order) {
  const double open = openQuantityOf(order);
  const QString message =
      open > 0 ? tr(QStringLiteral("bybit_close_partially_filled_remaining"), {{QStringLiteral("quantity"), formatNumber(open)}})
               : tr(QStringLiteral("bybit_close_partially_filled"));
  return OrderResult::fail(message, {}, {}, order);
}

}  // namespace

OrderResult closeOutcome(const std::optional<Value>& ended, const std::optional<Value>& lastSeen,
                         const QString& orderLinkId) {
  if (!ended) {
    if (lastSeen && isPartlyFilled(orderStateOf(*lastSeen))) return partlyClosed(*lastSeen);
    return OrderResult::fail(tr(QStringLiteral("bybit_close_not_confirmed"), {{QStringLiteral("clientOrderId"), orderLinkId}}),
                             {}, {}, lastSeen);
  }
  const QString state = orderStateOf(*ended);
  if (state.compare(QLatin1String("Filled"), Qt::CaseInsensitive) == 0) return OrderResult::ok({}, *ended, {});
  if (isPartlyFilled(state)) return partlyClosed(*ended);
  const QString reason = endReasonOf(*ended);
  const QString message =
      reason.isEmpty()
          ? tr(QStringLiteral("bybit_close_not_filled"), {{QStringLiteral("state"), state}})
          : tr(QStringLiteral("bybit_close_not_filled_reason"), {{QStringLiteral("state"), state}, {QStringLiteral("reason"), reason}});
  return OrderResult::fail(message, {}, {}, *ended);
}

bool isTargetOrder(const Value& order, const QString& orderId, const QString& orderLinkId, const QString& symbol) {
  if (valueText(order.get(QStringLiteral("symbol"))).toUpper() != symbol.toUpper()) return false;
  if (orderId.isEmpty() && orderLinkId.isEmpty()) return true;
  if (!orderId.isEmpty() && trimmedText(order.get(QStringLiteral("orderId"))) == orderId) return true;
  return !orderLinkId.isEmpty() && trimmedText(order.get(QStringLiteral("orderLinkId"))) == orderLinkId;
}

QString orderStateOf(const Value& order) {
  const Value* status = order.find(QStringLiteral("orderStatus"));
  if (!status || status->isNull()) status = order.find(QStringLiteral("status"));
  return status ? valueText(*status).trimmed() : QString();
}

bool isFinalOrderState(const QString& state) { return !state.isEmpty() && !isActiveOrderStatus(state); }

OrderStateWatch::OrderStateWatch(const std::shared_ptr<WebSocketFrameStream>& stream, QString orderId,
                                 QString orderLinkId, QString symbol)
    : state_(std::make_shared<State>()) {
  if (!stream) {
    state_->done.complete();
    return;
  }
  const auto state = state_;
  stream->listen(WebSocketFrameStream::Listener{
                     [state, orderId, orderLinkId, symbol](const WebSocketFrame& raw) {
                       if (state->ended || state->done.isDone()) return;
                       const Value message = OrderWsSession::decode(raw);
                       if (!message.isMap() ||
                           !trimmedText(message.get(QStringLiteral("topic"))).toLower().startsWith(QLatin1String("order")))
                         return;
                       const Value& data = message.get(QStringLiteral("data"));
                       const ValueList items = data.isList() ? data.asList() : data.isMap() ? ValueList{data} : ValueList{};
                       for (const Value& item : items) {
                         if (!item.isMap() || !isTargetOrder(item, orderId, orderLinkId, symbol)) continue;
                         state->last = item;
                         if (!isFinalOrderState(orderStateOf(item))) continue;
                         state->ended = item;
                         completeLater(state);
                         return;
                       }
                     },
                     [](std::exception_ptr) {}, [state] { completeLater(state); }},
                 listening_);
}

OrderStateWatch::~OrderStateWatch() { timer_.cancel(); }

QCoro::Task<std::optional<Value>> OrderStateWatch::finalState(qint64 limitMs) {
  const auto state = state_;
  if (!state->done.isDone() && !state->ended)
    timer_ = scheduler().singleShot(limitMs, [state] { state->done.complete(); });
  co_await state->done.wait();
  timer_.cancel();
  listening_.release();
  const std::optional<Value> found = state->ended;
  co_return found;
}

void OrderStateWatch::completeLater(const std::shared_ptr<State>& state) {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [state] { state->done.complete(); }, Qt::QueuedConnection);
}

}  // namespace kw::bybit
