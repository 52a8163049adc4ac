/*
 * Works out both protective prices of a row when one leg is moved, and writes the trace lines
 * around such a change. TpSlLegMove::of reads the present pair and replaces one side; its trace()
 * text has the leading space that lets it be passed as the details of traceTpSlStart.
 */
#include "services/platform/rows/tpsl_leg_move.h"

#include "foundation/diagnostics.h"
#include "foundation/number_format.h"
#include "services/platform/rows/order_trade_line_rows.h"

namespace kw {

TpSlLegMove TpSlLegMove::of(const Value& row, bool isTakeProfit, double newPrice) {
  TpSlLegMove move;
  move.currentTakeProfit = OrderTradeLineRows::resolveInlineTakeProfitPrice(row);
  move.currentStopLoss = OrderTradeLineRows::resolveInlineStopLossPrice(row);
  // The untouched leg takes its current price, so both targets are filled. With a take profit of
  // 120 and a stop loss of 90, moving the take profit to 125 gives 125 and 90.
  move.takeProfit = isTakeProfit ? newPrice : move.currentTakeProfit;
  move.stopLoss = isTakeProfit ? move.currentStopLoss : newPrice;
  return move;
}

QString TpSlLegMove::trace() const {
  return QStringLiteral(" tp=") + num::formatDouble(currentTakeProfit) + QStringLiteral("->") +
         num::formatDouble(takeProfit) + QStringLiteral(" sl=") + num::formatDouble(currentStopLoss) +
         QStringLiteral("->") + num::formatDouble(stopLoss);
}

namespace {

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

}  // namespace

void traceTpSlStart(const QString& tag, const QString& accountKey, const QString& symbol, bool isTakeProfit,
                    const QString& details) {
  debugPrint(tag + QStringLiteral("[start] accountKey=") + accountKey + QStringLiteral(" symbol=") + symbol +
             QStringLiteral(" isTakeProfit=") + flag(isTakeProfit) + details);
}

void traceTpSlSubmit(const QString& tag, const OrderResult& result) {
  // A result without a message is logged with an empty one.
  debugPrint(tag + QStringLiteral("[submit] success=") + flag(result.success) + QStringLiteral(" message=") +
             result.message.value_or(QString()) + QStringLiteral(" requestId=") + result.requestId);
}

}  // namespace kw
