#include "trading/presentation/trade_line_pending_display_bridge.h"

#include "trading/presentation/home_presentation_bridge_service.h"
#include "trading/trade_lines/pending_spot_tpsl_display.h"

namespace kw {

void TradeLinePendingDisplayBridge::install() {
  PendingSpotTpSlDisplay display;
  // The bridge is looked up at each call, so one a reset removed is never held.
  display.set = [](const TradeLineEntity& row, std::optional<double> stopLoss, std::optional<double> takeProfit) {
    HomePresentationBridgeService* bridge = tryFind<HomePresentationBridgeService>();
    if (!bridge) return;
    bridge->setPendingSpotOpenOrderTpSl(row.toMutableMap(),
                                        PendingSpotTpSl{.takeProfit = takeProfit, .stopLoss = stopLoss});
  };
  display.clear = [](const TradeLineEntity& row, bool clearStopLoss, bool clearTakeProfit) {
    HomePresentationBridgeService* bridge = tryFind<HomePresentationBridgeService>();
    if (!bridge) return;
    bridge->clearPendingSpotOpenOrderTpSl(row.toMutableMap(),
                                          PendingSpotTpSlClear{.takeProfit = clearTakeProfit, .stopLoss = clearStopLoss});
  };
  PendingSpotTpSlDisplay::install(std::move(display));
}

}  // namespace kw
