#pragma once

namespace kw {

// Hands the pending take-profit and stop-loss values of a dragged spot open
// order to the positions panel through the presentation bridge, so its row
// shows them before the exchange does; nothing without a bridge or a panel.
class TradeLinePendingDisplayBridge {
 public:
  // Installs the chart windows' pending spot TP/SL display (start-up).
  static void install();
};

}  // namespace kw
