#pragma once

#include "foundation/value.h"

#include <QString>

namespace kw {

class UserStreamOrderPort;

// The futures pushes of Bitget's private socket into the order service:
// "positions" merged over the held rows (a snapshot replacing its product
// type), "orders" and "orders-algo" upserted while open and moved to the
// history once finished. A fill also moves the held position at once, by
// the increase of the order's cumulative fill over what the order service
// already held for that order, so a repeated push moves it once.
namespace bitget {

// One decoded message ({"arg": {"channel", "instType"}, "action", "data"});
// anything else changes nothing.
void handleFuturesPush(const QString& accountKey, const Value& message, UserStreamOrderPort& orders);

// The cumulative fill of an order row: "executedQty", else the whole "qty"
// of a filled or partly filled one, else 0.
double orderFill(const Value& row);

}  // namespace bitget
}  // namespace kw
