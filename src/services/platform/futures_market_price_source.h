#pragma once

#include "foundation/value.h"

#include <QCoro/QCoroTask>

namespace kw {

// An exchange service that gives the futures 24-hour ticker rows as its
// exchange sends them: Binance's, which the hub's futures ticker fallback
// reads while the ticker socket is silent.
class FuturesMarketPriceSource {
 public:
  virtual ~FuturesMarketPriceSource() = default;
  virtual QCoro::Task<ValueList> getMarketPriceFutures() = 0;
};

}  // namespace kw
