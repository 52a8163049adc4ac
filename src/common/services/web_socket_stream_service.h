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
};

}  // namespace kw
