// HtxService: the swap notification socket's pushes.
#include "exchanges/htx/htx_service.h"

namespace kw {

void HtxService::handleFuturesUserWsEvent(const QString&, OrderService&, const Value&) {}

}  // namespace kw
