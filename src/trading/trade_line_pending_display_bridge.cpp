#include "trading/trade_line_pending_display_bridge.h"

namespace kw {

void TradeLinePendingDisplayBridge::setSpotOpenOrderTpSl(const TradeLineEntity&, std::optional<double>,
                                                         std::optional<double>) {}

void TradeLinePendingDisplayBridge::clearSpotOpenOrderTpSl(bool, bool, const TradeLineEntity&) {}

}  // namespace kw
