#include "common/services/market_data/web_socket_stream_service.h"

#include "foundation/errors.h"

namespace kw {

QCoro::Task<void> WebSocketStreamService::initInBackground() { co_return; }

QCoro::Task<void> WebSocketStreamService::switchMarketModeWs() {
  throw Error(QStringLiteral("[market-ws] switching the market-data sockets is not available"));
  co_return;
}

}  // namespace kw
