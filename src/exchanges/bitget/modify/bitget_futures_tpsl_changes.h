#pragma once

#include "common/models/order_models.h"
#include "exchanges/bitget/modify/bitget_order_changes.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace kw {

// Bitget's futures adapter as the order service's take-profit and stop-loss
// changes reach it: one signed request per change, the exchange's answer as
// an OrderResult (its raw map the answer, refusals too).
class BitgetFuturesTpSlChanges {
 public:
  // An open order: its contract, and its order id, else its client order id.
  using Target = BitgetOrderTarget;
  // A plan order's legs as they are to be, with the plan as it stands: a
  // leg at 0 goes as "0", which removes it.
  using PlanLegs = BitgetPlanChange;

  virtual ~BitgetFuturesTpSlChanges() = default;
  // A limit order's preset legs; 0 removes one.
  virtual QCoro::Task<OrderResult> changeOpenOrderPresetTpSl(OrderAccount account, Target target, double takeProfit,
                                                             double stopLoss) = 0;
  virtual QCoro::Task<OrderResult> changePlanOrderTpSl(OrderAccount account, Target target, PlanLegs legs) = 0;
  // A stand-alone TP/SL order's trigger (and limit price, size when given).
  virtual QCoro::Task<OrderResult> changeTpSlOrder(OrderAccount account, Target target, double triggerPrice,
                                                   QString triggerPriceType, double executePrice, QString size) = 0;
};

}  // namespace kw
