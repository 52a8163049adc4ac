#pragma once

#include <QString>

#include <optional>

// The numbers of Bybit orders both markets share: steps, their decimals,
// flooring to them and the text an order carries.
namespace kw::bybit {

// The decimals of a step as written ("0.01" 2, "10" 0).
int decimalsFromStep(double step);
// Cut toward zero to `decimals` places; a non-finite value as it is.
double truncateDecimals(double value, int decimals);
// The value floored to a multiple of the step and written with the step's
// decimals; the value as it is without a step above 0. A value a rounding
// error below a multiple (1.23 / 0.01) stays on it.
double floorToStep(double value, double step);
// An order number as Bybit takes it: an integer without a fraction ("3"),
// anything else with up to 12 decimals, trailing zeros dropped ("0.001").
QString orderNumberText(double value);
// The trigger direction a refusal asks for: 1 for "expect rising", 2 for
// "expect falling" (any case) in the message.
std::optional<int> expectedTriggerDirection(const QString& message);

}  // namespace kw::bybit
