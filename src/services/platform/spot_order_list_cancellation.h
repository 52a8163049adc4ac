#pragma once

#include "foundation/value.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace kw {

// An exchange service that cancels a spot order list (an OCO and its legs)
// as one: Binance's. The order service reaches it through this alone.
class SpotOrderListCancellation {
 public:
  virtual ~SpotOrderListCancellation() = default;
  // By the list id, else the list's client id; the exchange's cancel answer.
  virtual QCoro::Task<Value> cancelSpotOrderList(SecretText apiKey, SecretText apiSecret, QString symbol,
                                                 std::optional<QString> listId,
                                                 std::optional<QString> listClientId) = 0;
};

}  // namespace kw
