#include "trading/trade_line_pending_override_store.h"

namespace kw {

std::vector<JovTradeLine> TradeLinePendingOverrideStore::apply(std::vector<JovTradeLine> lines,
                                                               const TradeLineQuery&) const {
  return lines;
}

void TradeLinePendingOverrideStore::remember(const JovTradeLine&, const JovTradeLine&) {}

void TradeLinePendingOverrideStore::clear(const JovTradeLine&) {}

void TradeLinePendingOverrideStore::syncPendingSpotOpenOrderTradeLineOverrides(const std::vector<JovTradeLine>&,
                                                                               const TradeLineQuery&,
                                                                               const TradeLineEntity&,
                                                                               std::optional<double>,
                                                                               std::optional<double>) {}

void TradeLinePendingOverrideStore::dispose() {}

}  // namespace kw
