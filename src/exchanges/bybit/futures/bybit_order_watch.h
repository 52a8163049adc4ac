#pragma once

#include "common/models/order_models.h"
#include "foundation/completion.h"
#include "foundation/observable.h"
#include "foundation/scheduler.h"
#include "foundation/value.h"
#include "services/transport/web_socket_service.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

// The account's private futures stream watched for one order reaching a
// state it does not leave (bybit::isActiveOrderStatus false): armed before
// the write leaves, so its push cannot slip past, and waited for within a
// limit once the write is answered. Used by the cancels' confirmation and
// the closes' follow-up.
namespace kw::bybit {

// Whether an order object is the one named: the same symbol, and the
// orderId, else the orderLinkId, when given (none given: any of the symbol).
bool isTargetOrder(const Value& order, const QString& orderId, const QString& orderLinkId, const QString& symbol);
// The object's "orderStatus" (else "status"), trimmed.
QString orderStateOf(const Value& order);
// A state the order does not leave: filled, cancelled, rejected, ...
bool isFinalOrderState(const QString& state);

// What a close (a reduce-only market order) came to, from its final state,
// else the latest state seen: filled is closed, with the order's object as
// raw; a partial fill, a cancel, a refusal or an expiry is not closed,
// naming what remains open or why; nothing final seen is not confirmed.
OrderResult closeOutcome(const std::optional<Value>& ended, const std::optional<Value>& lastSeen,
                         const QString& orderLinkId);

class OrderStateWatch {
 public:
  // No stream: the watch sees nothing and ends at once.
  OrderStateWatch(const std::shared_ptr<WebSocketFrameStream>& stream, QString orderId, QString orderLinkId,
                  QString symbol);
  ~OrderStateWatch();
  OrderStateWatch(const OrderStateWatch&) = delete;
  OrderStateWatch& operator=(const OrderStateWatch&) = delete;

  // The order's object in its final state, from the first such push since
  // the watch began; none when none came within limitMs from now or the
  // stream ended first.
  QCoro::Task<std::optional<Value>> finalState(qint64 limitMs);
  // The latest push of the order, final or not (a partial fill, say).
  std::optional<Value> lastSeen() const { return state_->last; }

 private:
  struct State {
    Completion done;
    std::optional<Value> ended;
    std::optional<Value> last;
  };
  static void completeLater(const std::shared_ptr<State>& state);
  std::shared_ptr<State> state_;
  Lifetime listening_;
  TimerHandle timer_;
};

}  // namespace kw::bybit
