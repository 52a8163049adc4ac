#pragma once

#include "foundation/value.h"

#include <QString>

#include <optional>

// The lenient readers, status sets and label look-ups that the Binance row
// mappers share. None of them fails: every input of any kind gives a result.
namespace kw::binance {

// The text of a value of any kind: text as it is, none as "", anything else
// as its JSON text.
QString valueText(const Value& value);

// A number as it is; text parsed as a decimal number in the system's form
// (num::tryParseDouble: surrounding blanks ignored, "NaN" and "Infinity"
// read); none for anything else or text that does not parse.
std::optional<double> toDouble(const Value& value);
// toDouble with 0 in place of none.
double asDouble(const Value& value);
// An integer as it is, another number truncated, text trimmed and read as
// an integer; none for anything else.
std::optional<qint64> toInt(const Value& value);
// Epoch milliseconds from an integer, a truncated real, integer text or
// date-time text; 0 for anything else.
qint64 parseTimeToInt(const Value& value);
// A truth value as it is, a number unless it is 0, otherwise text that
// reads "true" or "1" (trimmed, any case).
bool toBool(const Value& value);

// Whether an order in this status can still fill (the text is upper-cased).
// Spot has no "PENDING_REPLACE".
bool isActiveOrderStatus(const Value& status);
bool isActiveSpotOrderStatus(const Value& status);

// Translated labels of the current language. An unknown status is given
// back unchanged, an unknown futures type as it is, an unknown spot type
// upper-cased.
QString resolveOrderStatusLabel(const Value& status);
QString resolveFuturesOrderTypeLabel(const QString& type);
QString resolveSpotOrderTypeLabel(const Value& type);

// "ISOLATED", "CROSS", any other text upper-cased, or "" for none.
QString resolveMarginType(const Value& value);
// The label of "ISOLATED" or "CROSS"; "" for anything else.
QString marginTypeLabel(const QString& marginType);

}  // namespace kw::binance
