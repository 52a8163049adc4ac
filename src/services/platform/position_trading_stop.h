#pragma once

#include "foundation/value.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace kw {

// An exchange's trading stop of a position (Bybit's): the take-profit and
// stop-loss the exchange keeps on the position itself. A price of 0 removes that leg,
// none leaves it as it is. The answer is the exchange's map.
class PositionTradingStop {
 public:
  virtual ~PositionTradingStop() = default;
  virtual QCoro::Task<Value> updateFuturesPositionTpSl(SecretText apiKey, SecretText apiSecret, QString symbol,
                                                       std::optional<double> takeProfit, std::optional<double> stopLoss,
                                                       QString category, QString positionSide, QString triggerBy) = 0;
};

}  // namespace kw
