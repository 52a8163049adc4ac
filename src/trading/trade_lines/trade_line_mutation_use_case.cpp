#include "trading/trade_lines/trade_line_mutation_use_case.h"

#include "common/i18n/translation.h"

namespace kw {

// Arguments are named locals before each co_await: temporaries inside a
// co_await's arguments are not safe with g++ 12.
QCoro::Task<OrderResult> TradeLineMutationUseCase::modifyLimitOrderPrice(QString accountKey, bool isFutures,
                                                                         TradeLineEntity order, double newPrice) {
  QCoro::Task<OrderResult> task = gateway_.modifyLimitOrderPrice(accountKey, isFutures, order, newPrice);
  co_return co_await std::move(task);
}

QCoro::Task<OrderResult> TradeLineMutationUseCase::modifyTpSlPrice(bool isFutures, bool isTakeProfit,
                                                                   TradeLineResolvedTarget target, double newPrice) {
  if (target.accountKey().isEmpty()) {
    co_return OrderResult::fail(tr(QStringLiteral("account_not_found")), target.platform(), kAccountKeyMissingCode);
  }
  QCoro::Task<OrderResult> task = gateway_.modifyTpSlPrice(isFutures, isTakeProfit, target, newPrice);
  co_return co_await std::move(task);
}

QCoro::Task<OrderResult> TradeLineMutationUseCase::cancelOpenOrder(QString accountKey, bool isFutures,
                                                                   TradeLineEntity order) {
  QCoro::Task<OrderResult> task = gateway_.cancelOpenOrder(accountKey, isFutures, order);
  co_return co_await std::move(task);
}

QCoro::Task<OrderResult> TradeLineMutationUseCase::clearBinanceSpotOpenOrderTpSl(QString accountKey,
                                                                                 bool clearTakeProfit,
                                                                                 TradeLineEntity order,
                                                                                 QString symbol) {
  QCoro::Task<OrderResult> task = gateway_.clearBinanceSpotOpenOrderTpSl(accountKey, clearTakeProfit, order, symbol);
  co_return co_await std::move(task);
}

QCoro::Task<OrderResult> TradeLineMutationUseCase::clearOkxSpotOpenOrderTpSl(QString accountKey, bool clearTakeProfit,
                                                                             TradeLineEntity order, QString symbol) {
  QCoro::Task<OrderResult> task = gateway_.clearOkxSpotOpenOrderTpSl(accountKey, clearTakeProfit, order, symbol);
  co_return co_await std::move(task);
}

}  // namespace kw
