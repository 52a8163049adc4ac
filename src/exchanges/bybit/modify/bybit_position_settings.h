#pragma once

#include <QString>

// The texts and readers of Bybit's leverage and trading-stop requests.
namespace kw::bybit {

// A price or leverage as Bybit takes it: "0" at or below zero, whole
// numbers without a point, else the shortest text that reads back the same
// (exponent form below 1e-6).
QString formatBybitNumber(double value);
// "LONG"/"BUY" 1, "SHORT"/"SELL" 2, else 0 (the one-way position).
int resolvePositionIdx(const QString& positionSide);
// Bybit's "leverage not modified" (or "same leverage"), any case.
bool isBenignLeverageMessage(const QString& message);
// A price of a trading-stop refusal: scaled by 1e8 from 1e8 up; 0 for
// anything not above 0 or unreadable.
double parseScaledPrice(const QString& text);
// The translated direction message of a refusal of the form
// "TakeProfit:65000000000 set for Buy position should greater than
// base_price:66000000000??LastPrice" (any case, the whole text); "" for any
// other message.
QString translateTradingStopError(const QString& message);

}  // namespace kw::bybit
