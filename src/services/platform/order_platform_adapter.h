#pragma once

#include "common/models/order_models.h"
#include "foundation/value.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace kw {

class TradePlatformService;

// What every exchange market's order adapter answers. Results never throw:
// each outcome is an OrderResult (or a {"success","message"} map for a
// cancel).
class OrderPlatformAdapter {
 public:
  virtual ~OrderPlatformAdapter() = default;

  // "Binance", "ByBit", "OKX", "Bitget", "HTX".
  virtual QString platform() const = 0;
  virtual QCoro::Task<OrderResult> submitOrder(OrderAccount account, OrderRequest request) = 0;
  virtual QCoro::Task<Value> cancelOrderByContext(OrderAccount account, Value order, TradePlatformService& service) = 0;
  // Warms the order connection by default.
  virtual QCoro::Task<void> preloadOrderContext(OrderAccount account, std::optional<double> leverage,
                                                OrderMarketType marketType, QString symbol);
  // The key of the order connection it opened; none by default.
  virtual QCoro::Task<std::optional<QString>> warmupConnection(OrderAccount account, OrderMarketType marketType);
};

}  // namespace kw
