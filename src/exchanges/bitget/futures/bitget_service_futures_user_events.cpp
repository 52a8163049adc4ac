#include "exchanges/bitget/bitget_service.h"
#include "exchanges/bitget/futures/bitget_futures_pushes.h"
#include "foundation/service_registry.h"
#include "services/platform/user_stream_order_port.h"

namespace kw {

// The futures pushes of the private socket (positions, orders,
// orders-algo) go into the order service's lists.
void BitGetService::handleFuturesUserEvent(const QString& accountKey, const Value& message) {
  if (auto* orders = UserStreamOrderPort::installed()) {
    bitget::handleFuturesPush(accountKey, message, *orders);
  }
}

}  // namespace kw
