#pragma once

#include "foundation/value.h"

#include <QString>

#include <optional>

// The neutral rows of OKX perpetual swaps: orders (plain, algo and pushed),
// positions and closed positions, and the small readers their mappers
// share. Every reader is lenient: a missing or malformed field reads as 0,
// "" or false, and nothing here fails or changes its input.
//
// A source written "a|b" takes the first key whose value is present and not
// null; a key present with an empty text ends the chain with that text.
namespace kw::okx {

// Numbers: null 0, a number as it is, anything else read as decimal text
// (0 when it does not read).
double toDouble(const Value& value);
// Integers: a number truncated, text read as an integer; 0 otherwise.
qint64 toInt(const Value& value);
// Flags: a boolean, a number other than 0, or the text "true" / "1".
bool toBool(const Value& value);

// The order's swap row. `algo` marks rows of the algo-order lists, `plan`
// plan orders; `preferCreateTime` reads "time" from the creation time
// first (the history lists).
Value mapFuturesOrder(const Value& raw, bool algo, bool plan, bool preferCreateTime = false);

// The position row; with `existing` (the held row of the same position
// key), zero and blank values of the new data take the held ones. A
// contract value (base units per contract of a USDT- or USDC-margined
// swap) goes into "contractValue"; OKX's "pos" counts contracts.
Value mapFuturesPosition(const Value& raw, const Value* existing = nullptr,
                         std::optional<double> contractValue = std::nullopt);
// The closed-position row.
Value mapFuturesPositionHistory(const Value& raw);

// Translated label of an order state; a state outside the table as given.
QString resolveOrderStatusLabel(const QString& status);
// Translated label of an order's kind.
QString resolveOrderTypeLabel(bool isPlan, const QString& text, double price);
// The open-order sub-tab of an algo type: 1 TP/SL ("conditional", "oco"),
// 2 conditional orders; none for anything else.
std::optional<int> resolveOkxCurrentOpenOrderTypeTab(const QString& planType);

// "LONG", "SHORT" or "" from OKX's posSide and the upper-cased side.
QString resolvePositionSide(const QString& posSide, const QString& side);
// "BUY", "SELL" or "" from the side, else the position side, else pos' sign.
QString resolveSideFromPos(const QString& posSide, const QString& side, double pos);
// Upper-cased symbol "::" positionSide, else "::" side, else the symbol.
QString resolvePositionKey(const QString& positionSide, const QString& side, const QString& symbol);
// The closed position's margin coin: ccy | settleCcy | settleCoin, else
// the family of the instrument's quote.
QString resolveOkxHistoryMarginCoin(const Value& raw, const QString& symbol);

// Copies the existing value in when the row's value reads as 0 (missing
// included) / its text is empty, and the existing row has the key.
void mergeIfZero(Value& row, const Value& existing, const QString& key);
void mergeIfEmpty(Value& row, const Value& existing, const QString& key);

// A still-open order state: LIVE, NEW, EFFECTIVE or PARTIALLY anywhere in
// the upper-cased text (the pushed order events' test).
bool isActiveOrderStatus(const Value& status);
// Whether a history row is finished: a triggered algo order ("effective")
// is, though the pushed events count it as active.
bool isFinishedHistoryStatus(const Value& status);

// A price as OKX takes it: "0" at or below zero, whole numbers without a
// point, else the shortest text that reads back the same.
QString formatOkxNumber(double value);

}  // namespace kw::okx
