#include "trading/presentation/trade_line_pending_display_bridge.h"

#include "trading/presentation/home_presentation_bridge_service.h"

namespace kw {

void TradeLinePendingDisplayBridge::setSpotOpenOrderTpSl(const TradeLineEntity& row, std::optional<double> stopLoss,
                                                         std::optional<double> takeProfit) {
  HomePresentationBridgeService* bridge = tryFind<HomePresentationBridgeService>();
  if (!bridge) return;
  bridge->setPendingSpotOpenOrderTpSl(row.toMutableMap(), PendingSpotTpSl{.takeProfit = takeProfit, .stopLoss = stopLoss});
}

void TradeLinePendingDisplayBridge::clearSpotOpenOrderTpSl(bool clearSl, bool clearTp, const TradeLineEntity& row) {
  HomePresentationBridgeService* bridge = tryFind<HomePresentationBridgeService>();
  if (!bridge) return;
  bridge->clearPendingSpotOpenOrderTpSl(row.toMutableMap(), PendingSpotTpSlClear{.takeProfit = clearTp, .stopLoss = clearSl});
}

}  // namespace kw
