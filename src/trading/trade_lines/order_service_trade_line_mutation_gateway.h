#pragma once

#include "trading/trade_lines/trade_line_mutation_gateway.h"

#include <functional>
#include <optional>

namespace kw {

// The order service's side of the trade-line port. It keeps no state: each
// mutation goes, with a fresh copy of the line's row, to the order service
// operation of its route. A route left empty answers a failed result
// saying it is not available.
class OrderServiceTradeLineMutationGateway : public TradeLineMutationGateway {
 public:
  using Cancel = std::function<QCoro::Task<OrderResult>(QString accountKey, Value order)>;
  using ModifyLimit = std::function<QCoro::Task<OrderResult>(QString accountKey, bool futures, Value order, double price)>;
  using ModifyTpSl = std::function<QCoro::Task<OrderResult>(QString accountKey, bool futures, bool isPosition,
                                                            bool isTakeProfit, Value row, double price)>;
  using UpdateSpotTpSl = std::function<QCoro::Task<OrderResult>(QString accountKey, Value order, QString symbol,
                                                                std::optional<double> stopLoss,
                                                                std::optional<double> takeProfit)>;
  struct Routes {
    Cancel cancelFuturesOrder;
    Cancel cancelSpotOrder;
    ModifyLimit modifyLimitOrderPrice;
    ModifyTpSl modifyTpSlPrice;
    UpdateSpotTpSl updateBinanceSpotOpenOrderTpSl;
    UpdateSpotTpSl updateOkxSpotOpenOrderTpSl;
  };

  // The routes to the order service registered at the time of each call,
  // so the gateway never holds a service that a reset removed.
  static Routes orderServiceRoutes();

  OrderServiceTradeLineMutationGateway() = default;
  explicit OrderServiceTradeLineMutationGateway(Routes routes) : routes_(std::move(routes)) {}

  QCoro::Task<OrderResult> cancelOpenOrder(QString accountKey, bool futures, TradeLineEntity line) override;
  QCoro::Task<OrderResult> modifyLimitOrderPrice(QString accountKey, bool futures, TradeLineEntity line,
                                                 double newPrice) override;
  QCoro::Task<OrderResult> modifyTpSlPrice(bool futures, bool isTakeProfit, TradeLineResolvedTarget target,
                                           double newPrice) override;
  QCoro::Task<OrderResult> clearBinanceSpotOpenOrderTpSl(QString accountKey, bool isTakeProfit, TradeLineEntity line,
                                                         QString symbol) override;
  QCoro::Task<OrderResult> clearOkxSpotOpenOrderTpSl(QString accountKey, bool isTakeProfit, TradeLineEntity line,
                                                     QString symbol) override;

 private:
  static OrderResult unavailable(const TradeLineEntity& line);
  Routes routes_;
};

}  // namespace kw
