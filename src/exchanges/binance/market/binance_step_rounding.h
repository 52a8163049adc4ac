#pragma once

#include <QString>

#include <optional>

// The number rules both Binance order adapters share: rounding to a
// symbol's step or tick, cutting decimals, and the decimal text that goes
// into signed queries. Pure computation; nothing fails.
namespace kw::binance {

// Decimals of a step as its plain text shows them: 0.001 has 3, 1 and 10
// have 0, 1e-8 has 8.
int decimalsFromStep(double step);

// The value cut towards zero to `decimals` decimals (1.234567 to 4 gives
// 1.2345). A product that sits within binary noise of a whole number counts
// as that number, so 0.29 stays 0.29 rather than falling to 0.2899. A value
// that is not finite, or a negative count, comes back unchanged.
double truncateDecimals(int decimals, double value);

// The value rounded down or up to a multiple of the step. A value within
// 1e-8 steps of a multiple stays on it (0.30000000000000004 with step 0.1
// is 0.3 either way); a step not above 0 leaves the value unchanged; a
// negative result becomes 0.
double floorToStep(double value, double step);
double ceilToStep(double value, double step);

// Shortest plain decimal text (no exponent, at most 12 decimals) that reads
// back to the value: 0.1 gives "0.1", 100 "100", 0.0000001 "0.0000001",
// 65432.1 "65432.1". Not finite gives "".
QString fmtNum(double value);

// The value written with at most `decimals` decimals, trailing zeros
// dropped: the text a query carries for a number rounded to a step with
// that many decimals. Not finite gives "".
QString decimalText(double value, int decimals);

// The price rounded down to the tick, or cut to 4 decimals without one; a
// price of 0 or less is returned as it is. None for a price that is not
// finite: such an order is refused, never sent.
std::optional<double> quantizePriceToTick(std::optional<double> tick, double price);

}  // namespace kw::binance
