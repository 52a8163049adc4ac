/*
 * Forwards the platform's modify calls to this class's Binance methods and shapes their replies
 * for the caller. The entries that change a take profit or stop loss unpack their arguments into a
 * task and hand it to answered, which waits for it and wraps its OrderResult in an optional that
 * is always filled. Only the spot trigger retry can come back empty, when it does not apply or
 * finds nothing to move. No state is kept here between calls.
 */
#include "exchanges/binance/modify/binance_modify_paths.h"

namespace kw {

namespace {

// A Binance change always answers: its result is the entry's.
QCoro::Task<std::optional<OrderResult>> answered(QCoro::Task<OrderResult> changing) {
  // The task is a by-value parameter, so this coroutine's frame owns it until it has finished; a
  // reference would dangle once the forwarding method returned.
  OrderResult result = co_await std::move(changing);
  co_return result;
}

}  // namespace

QCoro::Task<TradeLineFastPathResult> BinanceModifyPaths::moveLimit(TradeLineLimitModifyContext context) {
  return tryBinanceFastModifyTradeLineLimitOrder(std::move(context));
}

QCoro::Task<std::optional<OrderResult>> BinanceModifyPaths::changeFuturesOrderTpSl(TpSlMove move) {
  // This method is not a coroutine, so move is gone once the task is returned. That works because
  // the called coroutine takes its parameters by value and keeps its own copies.
  return answered(modifyBinanceOpenOrderTpSlByAccountKey(move.account, move.accountKey, move.isTakeProfit, move.row,
                                                         move.symbol, move.newPrice));
}

QCoro::Task<std::optional<OrderResult>> BinanceModifyPaths::changeFuturesPositionTpSl(TpSlMove move) {
  return answered(modifyBinancePositionTpSlByAccountKey(move.account, move.accountKey, move.isTakeProfit, move.row,
                                                        move.symbol, move.newPrice));
}

QCoro::Task<std::optional<OrderResult>> BinanceModifyPaths::changeSpotOrderTpSl(TpSlMove move) {
  return answered(modifyBinanceSpotOpenOrderTpSlByAccountKey(move.account, move.accountKey, move.isTakeProfit,
                                                             move.row, move.symbol, move.newPrice));
}

QCoro::Task<std::optional<OrderResult>> BinanceModifyPaths::setSpotOrderTpSl(QString accountKey, Value row,
                                                                             QString symbol, double stopLoss,
                                                                             double takeProfit) {
  return answered(updateBinanceSpotOpenOrderTpSlByAccountKey(std::move(accountKey), std::move(row), std::move(symbol),
                                                             stopLoss, takeProfit));
}

void BinanceModifyPaths::markSpotTriggerResubmit(const TradeLineLimitModifyContext& context) {
  patchBinanceSpotTriggerOpenOrderDuringResubmit(context);
}

void BinanceModifyPaths::restoreSpotTriggerAfterFailedCancel(const TradeLineLimitModifyContext& context) {
  restoreBinanceSpotTriggerOpenOrderAfterPreserveFailed(context);
}

QCoro::Task<std::optional<OrderResult>> BinanceModifyPaths::retrySpotTriggerResubmitAfterFailedCancel(
    TradeLineLimitModifyContext context, OrderResult cancel) {
  // Only Binance's "unknown order": the slot's newer order took its place.
  if (!isBinanceSpotUnknownOrderCancelFailure(cancel)) co_return std::nullopt;
  // An empty result here means no newer order was found; the caller sees the same empty optional
  // as for any other cancel failure.
  QCoro::Task<std::optional<OrderResult>> retrying = retryBinanceSpotTriggerResubmitAfterUnknownOrder(std::move(context));
  std::optional<OrderResult> retried = co_await std::move(retrying);
  co_return retried;
}

}  // namespace kw
