/*
 * Splits an open trade into its closed part and its still open part, each as a copy that keeps at
 * most the quantity held and scales the open amount by that share.
 */
#include "pages/window/blueprints_order/controller/blue_prints_order_trade_record.h"

#include <algorithm>
#include <cmath>

namespace kw {

BluePrintsOrderTradeRecord BluePrintsOrderTradeRecord::copyWithClose(qint64 closeTime, const QString& closeStatus,
                                                                     double closePriceValue, double closedQuantity,
                                                                     double closeProfit) const {
  const double q = std::fabs(quantity);
  const double nextQuantity = closedQuantity > 0 ? std::min(q, std::fabs(closedQuantity)) : q;
  double amount = std::fabs(openAmount) > kEpsilon ? std::fabs(openAmount) : openPrice * q;
  // Quantity 2 opened for 200 and closed by 0.5 with profit 5 gives an amount of 50 and a
  // profitRate of 10.
  if (q > kEpsilon) amount = amount * nextQuantity / q;
  BluePrintsOrderTradeRecord out = *this;
  out.closeTimeMs = closeTime;
  out.closePrice = closePriceValue;
  out.status = closeStatus;
  out.profit = closeProfit;
  out.quantity = nextQuantity;
  out.openAmount = amount;
  out.profitRate = amount > kEpsilon ? closeProfit / amount * 100 : 0;
  out.isListed = true;
  return out;
}

BluePrintsOrderTradeRecord BluePrintsOrderTradeRecord::copyWithOpenRemainder(double remainingQuantity) const {
  const double q = std::fabs(quantity);
  const double r = std::min(q, std::fabs(remainingQuantity));
  // A quantity near zero keeps openAmount whole, which avoids a division by zero.
  const double ratio = q > kEpsilon ? r / q : 1;
  BluePrintsOrderTradeRecord out = *this;
  out.quantity = r;
  out.openAmount = openAmount * ratio;
  out.closeTimeMs = 0;
  out.closePrice = 0;
  out.profit = 0;
  out.profitRate = 0;
  out.isListed = false;
  return out;
}

}  // namespace kw
