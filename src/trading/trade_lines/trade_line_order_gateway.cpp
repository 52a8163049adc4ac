#include "trading/trade_lines/trade_line_order_gateway.h"

#include "services/order/order_service.h"

namespace kw {

std::shared_ptr<TradeLineOrderGateway> OrderServiceTradeLineOrderGateway::shared() {
  static const std::shared_ptr<TradeLineOrderGateway> instance = std::make_shared<OrderServiceTradeLineOrderGateway>();
  return instance;
}

bool OrderServiceTradeLineOrderGateway::shouldSuppressPendingTradeLineOverride(const JovTradeLine& line,
                                                                               const QString& mode,
                                                                               const QString& symbol,
                                                                               const QString& marketType) {
  OrderService* orders = tryFind<OrderService>();
  return orders && orders->shouldSuppressPendingTradeLineOverride(line, mode, symbol, marketType);
}

}  // namespace kw
