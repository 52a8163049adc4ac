#pragma once

#include "common/models/order_models.h"
#include "foundation/value.h"
#include "services/platform/order_modify_paths.h"
#include "services/platform/order_modify_port.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace kw {

// HTX's changes of TP/SL legs. HTX has no amend, and no one-request modify
// of a price (every move is a cancel and a new order): a TP/SL order is
// cancelled and placed again at the new trigger, an open order carrying its
// legs is cancelled and placed again with the new pair, each in the row's
// whole contracts. A target that cannot be told apart, a conditional order
// and a close side that cannot be told are refused before anything is sent.
class HtxModifyPaths : public OrderModifyPaths {
 public:
  explicit HtxModifyPaths(OrderModifyPort& port) : port_(port) {}

  QCoro::Task<std::optional<OrderResult>> changeFuturesOrderTpSl(TpSlMove move) override;
  QCoro::Task<std::optional<OrderResult>> changeFuturesPositionTpSl(TpSlMove move) override;
  // HTX spot orders carry no legs a move could change: refused, a trigger
  // order under its own code.
  QCoro::Task<std::optional<OrderResult>> changeSpotOrderTpSl(TpSlMove move) override;

  static Value buildHtxOptimisticOpenOrder(const QString& accountKey, const QString& platform, const Value& order,
                                           const OrderResult& submit, double orderPrice, double stopLoss,
                                           double takeProfit, double triggerPrice, qint64 nowMs);

 private:
  QCoro::Task<OrderResult> modifyHtxOpenOrderTpSlByAccountKey(Value account, QString accountKey, bool isTakeProfit,
                                                              Value order, QString symbol, double newPrice);
  QCoro::Task<OrderResult> modifyHtxPositionTpSlByAccountKey(Value account, QString accountKey, bool isTakeProfit,
                                                             Value position, QString symbol, double newPrice);
  QCoro::Task<OrderResult> replaceHtxTpSlProtectiveOrderByAccountKey(Value account, QString accountKey,
                                                                     bool isTakeProfit, QString symbol, double newPrice,
                                                                     QString source, Value row,
                                                                     std::optional<Value> cueOrder,
                                                                     std::optional<Value> cuePosition);
  QCoro::Task<OrderResult> replaceHtxPrimaryOpenOrderTpSlByAccountKey(Value account, QString accountKey,
                                                                      bool isTakeProfit, Value order, QString symbol,
                                                                      double newPrice);

  OrderModifyPort& port_;
};

}  // namespace kw
