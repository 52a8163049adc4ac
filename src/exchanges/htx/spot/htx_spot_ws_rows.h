#pragma once

#include "foundation/value.h"

#include <QString>

// The rows of the spot user socket's order and trade-clearing pushes: a
// leaner order row than the listed one, with its own status and type
// conventions ("BUY_LIMIT" for a type derived from side and price), and the
// trade row of a push that carries a fill. Readers are lenient: missing
// numbers read 0, missing texts "".
namespace kw::htx {

// The records of a push: "data" (else "tick", else "detail") as a list of
// maps; a map's "list", "orders" or "data" list, else the map itself when
// not empty; else the message itself when it names an order id.
ValueList extractSpotWsList(const Value& message);

// The record's own type upper-cased ("BUY-LIMIT"), else "BUY_LIMIT",
// "BUY_MARKET", "SELL_LIMIT" or "SELL_MARKET" from its side and price; ""
// when the record names neither a type nor a side of "buy" or "sell".
QString resolveSpotWsOrderType(const Value& raw);
// "BUY" or "SELL" as the record says, else from the type ("SELL..." sells);
// "" when the record names neither.
QString resolveSpotWsOrderSide(const Value& raw, const QString& type);
// Upper-cased with "-" as "_"; "" when the record has none.
QString resolveSpotWsOrderStatus(const Value& raw);
// Open: new, submitted, created, partially filled, open, untriggered and
// triggered; anything else (the empty status too) is finished.
bool isActiveSpotWsStatus(const QString& status);
QString resolveSpotWsStatusLabel(const QString& status);
QString resolveSpotWsTypeLabel(const QString& type, double triggerPrice);

// The order row and the trade row of one pushed record. The order row has
// no "executedQty"/"filledQty" when the push does not tell what it filled.
Value mapSpotOrderFromWs(const Value& raw);
Value mapSpotTradeFromWs(const Value& raw);

}  // namespace kw::htx
