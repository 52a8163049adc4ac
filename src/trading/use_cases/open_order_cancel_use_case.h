#pragma once

#include "common/models/order_models.h"
#include "foundation/value.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace kw {

class OrderService;

enum class OpenOrderCancelKind { futures, spot };

// One cancel of an open order from the positions panel.
struct OpenOrderCancelIntent {
  Value row;
  OpenOrderCancelKind kind = OpenOrderCancelKind::futures;
};

// What the positions panel lends a cancel while it runs: its futures or
// spot marks of orders being cancelled and its failure alert.
struct OpenOrderCancelPanel {
  std::function<bool(const Value& row)> isCanceling;
  std::function<void(const Value& row, bool canceling)> setCanceling;
  // Shows a failure; completes once it has been dismissed.
  std::function<QCoro::Task<void>(QString title, QString message)> onFailure;
};

// Cancels one spot or futures open order. The panel's mark keeps a second
// cancel of the row out while one runs, and the order service's one change
// per order keeps a cancel from racing a move of the same order (a move's
// re-placed order would outlive the cancel).
class OpenOrderCancelUseCase {
 public:
  explicit OpenOrderCancelUseCase(OrderService& orderService) : orderService_(orderService) {}

  // True when the cancel succeeded. Raised errors of the order service
  // reach the caller, the mark taken down first.
  QCoro::Task<bool> execute(OpenOrderCancelIntent intent, OpenOrderCancelPanel panel);

 private:
  QCoro::Task<OrderResult> cancelOrder(QString accountKey, OpenOrderCancelKind kind, Value row);

  OrderService& orderService_;
};

}  // namespace kw
