#pragma once

#include "common/models/order_models.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace kw {

// An open Bitget futures order: its contract and its order id, else its
// client order id.
struct BitgetOrderTarget {
  QString symbol, productType, marginCoin, orderId, clientOrderId;
};

// A plan order's change. The attached legs are sent with the values given
// (the callers give the current ones) and left out when 0, so a change of
// the trigger alone keeps them.
struct BitgetPlanChange {
  QString planType;
  bool limitExecution = false;
  std::optional<double> triggerPrice;
  QString triggerPriceType;
  std::optional<double> executePrice;
  std::optional<double> size;
  double takeProfit = 0;
  double stopLoss = 0;
  // A complete new pair instead: a leg at 0 goes as "0", which removes it.
  bool sendRemovedLegs = false;
};

// An open spot limit order replaced in one request by one of a new price
// and size with new preset take-profit and stop-loss prices.
struct BitgetSpotReplace {
  QString symbol, orderId, clientOrderId;
  double price = 0, quantity = 0;
  std::optional<int> priceScaleHint;
  std::optional<double> takeProfit, stopLoss, takeProfitExecute, stopLossExecute;
};

// Bitget's futures adapter as the order service's moves reach it: one
// signed request per change, the exchange's answer as an OrderResult.
class BitgetFuturesOrderChanges {
 public:
  virtual ~BitgetFuturesOrderChanges() = default;
  // The raw answer of a success carries "__localNewClientOid",
  // "__localNewPrice" and "__localNewSize" as sent.
  virtual QCoro::Task<OrderResult> modifyFuturesLimitOrder(OrderAccount account, BitgetOrderTarget target,
                                                           double newPrice, double newSize,
                                                           std::optional<double> takeProfit,
                                                           std::optional<double> stopLoss) = 0;
  virtual QCoro::Task<OrderResult> modifyFuturesPlanOrder(OrderAccount account, BitgetOrderTarget target,
                                                          BitgetPlanChange change) = 0;
};

// Bitget's spot adapter as the order service's moves reach it.
class BitgetSpotOrderChanges {
 public:
  virtual ~BitgetSpotOrderChanges() = default;
  // The raw answer of a success carries "__localNewClientOid",
  // "__localNewPrice" and "__localNewSize" as sent.
  virtual QCoro::Task<OrderResult> cancelReplaceSpotOpenOrderPresetTpSl(OrderAccount account,
                                                                        BitgetSpotReplace replace) = 0;
  // The state Bitget gives a spot order ("live", "cancelled", "filled",
  // ...), by its order id, else its client id; empty when the look-up
  // tells nothing.
  virtual QCoro::Task<QString> spotOrderState(OrderAccount account, QString orderId, QString clientOid) = 0;
};

}  // namespace kw
