#pragma once

#include "foundation/value.h"

#include <QString>

#include <optional>

// The number rules of Bitget's order bodies: reading the catalog's numbers,
// cutting to decimals, and the decimal text sent.
namespace kw::bitget {

// A number as itself; text trimmed and parsed (none when it does not
// parse); anything else none.
std::optional<double> readDouble(const Value& v);
// An integer as it is; another number truncated toward zero (none beyond an
// integer's range); text trimmed and parsed as a decimal integer; anything
// else none.
std::optional<qint64> readInt(const Value& v);
// x cut toward zero to `scale` decimals; NaN, infinities and a negative
// scale leave it unchanged.
double truncateDecimals(int scale, double x);
// The decimals of a step written in 16 fixed decimals without trailing
// zeros (0.001 gives 3, 5 gives 0); none for a step not above 0.
std::optional<int> decimalsFromStep(double step);
// A copy of a map (keys as text); an empty map for anything else.
Value toTextKeyedMap(const Value& v);

// The spot number text: "0" for NaN and infinities; else the shortest text
// that reads back the same, written in 16 fixed decimals where that text
// has an exponent; trailing zeros and a trailing "." removed (100.0 gives
// "100", 1e-7 "0.0000001").
QString formatSpotNumber(double x);

}  // namespace kw::bitget
