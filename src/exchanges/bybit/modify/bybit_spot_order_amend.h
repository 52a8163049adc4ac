#pragma once

#include "common/models/order_models.h"
#include "foundation/value.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace kw {

// The Bybit service's amend of an open spot order in place: its limit and
// trigger prices and its inline take-profit and stop-loss. An absent price
// leaves that value as it is; a take-profit or stop-loss of 0 removes it.
// The answer is a map with "success" and, on failure, "message".
class BybitSpotOrderAmend {
 public:
  virtual ~BybitSpotOrderAmend() = default;
  virtual QCoro::Task<Value> amendSpotOrderByMap(SecretText apiKey, SecretText apiSecret, Value order,
                                                 std::optional<double> price, std::optional<double> stopLoss,
                                                 std::optional<double> takeProfit,
                                                 std::optional<double> triggerPrice) = 0;
  // The price floored to the symbol's spot tick, as the amend sends it.
  virtual double quantizeSpotAmendPrice(const QString& symbol, double price) const = 0;
};

}  // namespace kw
