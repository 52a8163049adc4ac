#include "trading/trade_line_interaction_coordinator.h"

namespace kw {

TradeLineInteractionCoordinator& TradeLineInteractionCoordinator::current() {
  if (auto* registered = tryFind<TradeLineInteractionCoordinator>()) return *registered;
  static TradeLineInteractionCoordinator standIn;
  return standIn;
}

QCoro::Task<void> TradeLineInteractionCoordinator::commitTradeLine(TradeLineInteractionContext,
                                                                   std::vector<JovTradeLine>,
                                                                   JovTradeLineChangeDetails details, JovTradeLine,
                                                                   TradeLineInteractionCallbacks callbacks) {
  auto reported = callbacks.showError(kCommitNotAvailable);
  co_await std::move(reported);
  callbacks.clearPendingOverride(details.next);
  callbacks.syncTradeLines();
}

QCoro::Task<void> TradeLineInteractionCoordinator::removeTradeLine(TradeLineInteractionContext,
                                                                   std::vector<JovTradeLine>,
                                                                   JovTradeLineRemoveDetails details,
                                                                   TradeLineInteractionCallbacks callbacks) {
  auto reported = callbacks.showError(kRemoveNotAvailable);
  co_await std::move(reported);
  callbacks.clearPendingOverride(details.line);
  callbacks.syncTradeLines();
}

}  // namespace kw
