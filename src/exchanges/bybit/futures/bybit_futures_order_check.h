#pragma once

#include "common/models/order_models.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace kw {

// Bybit's futures adapter weighing an order against the symbol's own rules
// as its submit applies them, sending nothing: a road that cancels before it
// places asks first, so a size Bybit's rules refuse never costs the order.
class BybitFuturesOrderCheck {
 public:
  virtual ~BybitFuturesOrderCheck() = default;
  // The refusal the submit would give the request's size; none when it
  // would go out.
  virtual QCoro::Task<std::optional<OrderResult>> checkOrderSize(OrderRequest request) = 0;
};

}  // namespace kw
