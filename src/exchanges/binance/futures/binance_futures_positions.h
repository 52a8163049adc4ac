#pragma once

#include "foundation/value.h"

#include <QHash>
#include <QString>

#include <initializer_list>
#include <optional>

// USDT-margined positions from "/fapi/v3/positionRisk" as neutral position
// rows, and the margin-type reading the futures order rows share.
namespace kw::binance {

// "CROSS" when "isolatedMargin" reads as 0, "ISOLATED" when it reads as
// anything else, none when it is absent or unreadable: an order or
// position that does not say is not claimed to be isolated.
std::optional<QString> futuresMarginType(const Value& entry);

// The first field that reads as a number (0 included), else 0.
double firstReadableNumber(const Value& entry, std::initializer_list<const char*> keys);

// Whether the entry holds a position: "positionAmt" reads as a number
// other than 0.
bool isOpenFuturesPosition(const Value& entry);

// One position row; every figure a double, "openAvgPrice" the exchange's
// entry price unrounded. `leverage` replaces the entry's own.
Value mapFuturesPosition(const Value& entry, std::optional<double> leverage = std::nullopt);

// The leverage of each symbol (upper-cased) in a "/fapi/v1/symbolConfig"
// answer; an entry without a leverage above 0 names none.
QHash<QString, double> symbolConfigLeverages(const ValueList& entries);

}  // namespace kw::binance
