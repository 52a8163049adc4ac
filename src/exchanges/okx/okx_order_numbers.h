#pragma once

#include <QString>

// The number and id texts OKX order requests carry: prices and sizes cut
// down to an instrument's step, never raised, and client ids in OKX's
// pattern.
namespace kw::okx {

// A whole value as an integer (5, -3); anything else in the shortest text
// that reads back the same (0.1, 12.345; 1e-7 below 1e-6).
QString plainNumberText(double value);

// The decimals of a step: the exponent of "1e-7" (7), else the digits
// after the point of its shortest text (0.001 gives 3, 1.0 gives 1).
int stepDecimals(double step);

// The value floored to a multiple of the step. A quotient within a
// billionth below a whole number counts as that number, so 100.12 on a
// step of 0.01 stays 100.12 though 100.12 / 0.01 reads 10011.999... in
// doubles. A step at or below 0 leaves the value as it is.
double floorToStep(double value, double step);

// floorToStep printed with the step's decimals, trailing zeros and a
// trailing point removed (0.00100 gives 0.001, 12.0 gives 12); a step at
// or below 0 gives plainNumberText(value).
QString formatByStep(double value, double step);

// A client id as OKX takes it: ASCII letters and digits only, at most the
// last 32 of them.
QString normalizeClientId(const QString& id);

}  // namespace kw::okx
