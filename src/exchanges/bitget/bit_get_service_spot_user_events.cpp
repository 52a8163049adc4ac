#include "exchanges/bitget/bit_get_service.h"

namespace kw {

// The spot pushes of the private socket (orders, orders-algo, fills).
void BitGetService::handleSpotUserEvent(const QString&, const Value&) {}

}  // namespace kw
