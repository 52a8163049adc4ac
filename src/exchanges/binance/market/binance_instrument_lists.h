#pragma once

#include "foundation/value.h"

#include <QString>

#include <optional>

// Binance's public instrument lists (GET /api/v3/exchangeInfo and
// /fapi/v1/exchangeInfo) as rows of the symbol catalog: "platform"
// "Binance", the exchange's symbol, its assets, "price_place" (decimals of
// the tick), "min_trade" (the minimum order value) and, in "extra", the
// symbol's own fields with every filter under its filterType (LOT_SIZE,
// MARKET_LOT_SIZE, PRICE_FILTER, NOTIONAL, MIN_NOTIONAL, ...), the raw
// "status" and "tradingState". Pure; nothing throws.
namespace kw::binance {

// The rows of a spot answer ("type" "Spot"), or none when the answer is no
// list of symbols (an error body, another shape) or lists none. The answer
// is taken whole: a tree no one else holds becomes the rows without a copy.
std::optional<ValueList> spotInstrumentRows(Value answer);
// The same for a USDⓈ-M answer ("type" "Futures", "mode" the margin asset:
// "USDT" or "USDC").
std::optional<ValueList> futuresInstrumentRows(Value answer);

// A symbol_trading_state of the exchange's status; a status it does not
// know (or none) is trading, so the exchange judges the order itself.
const QString& spotTradingState(const QString& status);
const QString& futuresTradingState(const QString& status);

}  // namespace kw::binance
