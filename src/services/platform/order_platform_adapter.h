#pragma once

#include "common/models/order_models.h"
#include "foundation/value.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace kw {

class TradePlatformService;

// How far an order frame got. The REST fallback may run only after
// notSent: once a frame reached the socket, the exchange may hold the order.
enum class OrderWsDelivery { notSent, sentUnanswered, answered };

// A resting limit order's new price, changed in one request by the
// exchange's own modify.
struct LimitOrderAmend {
  QString symbol{};
  QString orderId{};      // trimmed; the client id names the order without it
  QString clientOrderId{};
  QString positionSide{}; // futures, may be empty
  QString timeInForce{};  // spot, "GTC" when empty
  OrderSide side = OrderSide::buy;
  double price = 0.0;
  double quantity = 0.0;
};

// What the modify answered, how far its frame got (a move may go another
// way only when nothing reached the exchange), and the price the frame
// carried once fitted to the symbol's tick.
struct LimitOrderAmendAnswer {
  OrderResult result;
  OrderWsDelivery delivery = OrderWsDelivery::notSent;
  std::optional<double> sentPrice{};
};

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
  // Changes the price of a resting limit order in one request over the
  // order socket; none when the exchange market has no such request.
  virtual QCoro::Task<std::optional<LimitOrderAmendAnswer>> amendLimitOrderByWs(OrderAccount account,
                                                                               LimitOrderAmend amend);
  // The exchange's row of an order by its symbol, type and client order id
  // (the look-up the order road settles an open outcome with); none when
  // it was not found or the exchange market has no such look-up.
  virtual QCoro::Task<std::optional<Value>> lookUpOrderByClientId(OrderAccount account, OrderRequest request);
};

}  // namespace kw
