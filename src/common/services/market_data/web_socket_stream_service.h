#pragma once

#include "foundation/service_registry.h"

#include <QCoro/QCoroTask>

namespace kw {

// The market-data stream hub (trades, candles, depth). Created after the
// other services have initialised; its sockets come with the transport, so
// initInBackground() connects nothing yet.
class WebSocketStreamService : public Service {
 public:
  static WebSocketStreamService& to() { return find<WebSocketStreamService>(); }

  virtual QCoro::Task<void> initInBackground();

  // Forgets the candle-stream bookkeeping (none is kept yet).
  virtual void resetKlineSubscriptionState() {}
  // Reconnects the market and candle sockets for the current market mode.
  // The sockets are not built yet: fails with "not available".
  virtual QCoro::Task<void> switchMarketModeWs();
};

}  // namespace kw
