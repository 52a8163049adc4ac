#pragma once

#include "foundation/value.h"

#include <QString>

#include <optional>

namespace kw {
class UserStreamOrderPort;
}

// The account's pushed private-channel messages written into the order
// service's lists: swap orders, algo orders and positions from the futures
// stream, spot orders, algo orders and fills from the spot stream. Nothing
// is kept between messages; each message's writes are done on return.
namespace kw::okx {

// A decoded message ({"arg": {"channel"}, "data": [...]}) of the account's
// futures or spot stream. Anything else changes nothing.
void handleUserEvent(UserStreamOrderPort& orders, const QString& accountKey, const Value& message, bool futures);

// The position maps of a "balance_and_position" push's "posData" lists;
// none when no entry has "posData".
std::optional<ValueList> extractBalanceAndPositionPosData(const ValueList& data);

// Pushed positions merged over the account's held ones: a non-zero size
// replaces the row of its position key, a zero size closes (see
// removeClosedPosition); held rows the push does not name stay.
void applyFuturesPositionsUpdate(UserStreamOrderPort& orders, const QString& accountKey, const ValueList& updates);

// Removes what a closed position ends from the rows by position key: a
// closed one-way position (no side) every row of the instrument, a closed
// side of a hedged account only the rows of that side.
void removeClosedPosition(std::vector<std::pair<QString, Value>>& merged, const QString& key,
                          const QString& positionSide, const QString& side, const QString& symbol);

}  // namespace kw::okx
