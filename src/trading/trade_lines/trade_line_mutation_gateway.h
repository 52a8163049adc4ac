#pragma once

#include "common/models/order_models.h"
#include "foundation/service_registry.h"
#include "trading/trade_lines/trade_line_entity.h"
#include "trading/trade_lines/trade_line_resolved_target.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace kw {

// The port through which dragged chart trade lines change orders. The order
// service provides it; registered permanently under this type. Each answer
// is the receiving operation's result, never an error.
class TradeLineMutationGateway : public Service {
 public:
  static TradeLineMutationGateway& to() { return find<TradeLineMutationGateway>(); }
  ~TradeLineMutationGateway() override = default;

  virtual QCoro::Task<OrderResult> cancelOpenOrder(QString accountKey, bool futures, TradeLineEntity line) = 0;
  virtual QCoro::Task<OrderResult> modifyLimitOrderPrice(QString accountKey, bool futures, TradeLineEntity line,
                                                         double newPrice) = 0;
  // The account is the target row's.
  virtual QCoro::Task<OrderResult> modifyTpSlPrice(bool futures, bool isTakeProfit, TradeLineResolvedTarget target,
                                                   double newPrice) = 0;
  // Removes one leg of a Binance spot order list, or of an OKX spot order's
  // attached take-profit/stop-loss.
  virtual QCoro::Task<OrderResult> clearBinanceSpotOpenOrderTpSl(QString accountKey, bool isTakeProfit,
                                                                 TradeLineEntity line, QString symbol) = 0;
  virtual QCoro::Task<OrderResult> clearOkxSpotOpenOrderTpSl(QString accountKey, bool isTakeProfit,
                                                             TradeLineEntity line, QString symbol) = 0;
};

}  // namespace kw
