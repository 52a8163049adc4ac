#pragma once

#include "common/models/order_models.h"
#include "trading/trade_lines/trade_line_entity.h"
#include "trading/trade_lines/trade_line_mutation_gateway.h"
#include "trading/trade_lines/trade_line_resolved_target.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace kw {

// The thin port through which chart trade lines change orders: each call
// goes to the gateway's operation of the same name.
class TradeLineMutationUseCase {
 public:
  // The gateway must outlive the use case.
  explicit TradeLineMutationUseCase(TradeLineMutationGateway& gateway) : gateway_(gateway) {}

  QCoro::Task<OrderResult> modifyLimitOrderPrice(QString accountKey, bool isFutures, TradeLineEntity order,
                                                 double newPrice);
  // A target row without an account key fails at once ("account_not_found").
  QCoro::Task<OrderResult> modifyTpSlPrice(bool isFutures, bool isTakeProfit, TradeLineResolvedTarget target,
                                           double newPrice);
  QCoro::Task<OrderResult> cancelOpenOrder(QString accountKey, bool isFutures, TradeLineEntity order);
  // Removes the take-profit leg (else the stop-loss leg) of a spot order.
  QCoro::Task<OrderResult> clearBinanceSpotOpenOrderTpSl(QString accountKey, bool clearTakeProfit,
                                                         TradeLineEntity order, QString symbol);
  QCoro::Task<OrderResult> clearOkxSpotOpenOrderTpSl(QString accountKey, bool clearTakeProfit, TradeLineEntity order,
                                                     QString symbol);

  // The code of the failure for a target row without an account key.
  static inline const QString kAccountKeyMissingCode = QStringLiteral("trade-line-target-account-key-missing");

 private:
  TradeLineMutationGateway& gateway_;
};

}  // namespace kw
