#pragma once

#include "common/models/order_models.h"
#include "foundation/value.h"
#include "services/platform/position_trading_stop.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace kw {

class TradePlatformService;

// The pure halves of a position take-profit/stop-loss update: the Bybit
// direction check and the exchange call.
class OrderPositionTpSlUpdates {
 public:
  // A message when a positive price lies on the wrong side of the position's
  // base price (mark, last, current, average or entry price, else
  // `fallbackClose`); none without a base price or a direction. The
  // take-profit is tested first.
  static std::optional<QString> validateBybitFuturesPositionTpSl(const Value& position,
                                                                 std::optional<double> stopLoss,
                                                                 std::optional<double> takeProfit,
                                                                 std::optional<double> fallbackClose);
  // The first price above 0 of the position's own take-profit (or stop-loss)
  // keys; none when it has none.
  static std::optional<double> currentTakeProfit(const Value& position);
  static std::optional<double> currentStopLoss(const Value& position);
  // Sends the trading stop with the account's trimmed key and secret and the
  // "LastPrice" trigger. An account of another exchange answers the service
  // mismatch; a Bybit service without the trading stop "not available".
  // Never throws: an exception becomes {"success": false, "message"}.
  static QCoro::Task<Value> updateBybitFuturesPositionTpSlByContext(Value account, QString category,
                                                                    QString positionSide,
                                                                    TradePlatformService& service,
                                                                    std::optional<double> stopLoss, QString symbol,
                                                                    std::optional<double> takeProfit);
  // {"success": false, "message": message}.
  static Value failedAnswer(const QString& message);
};

}  // namespace kw
