#include "exchanges/bitget/bit_get_service.h"

namespace kw {

// The futures pushes of the private socket (positions, orders,
// orders-algo); the futures order side writes them into the order service.
void BitGetService::handleFuturesUserEvent(const QString&, const Value&) {}

}  // namespace kw
