#pragma once

// Lenient reads of the runtime's loose values: node parameters, inputs and
// outputs, the runtime state and market snapshots. Every read takes the
// default stated at its call, nothing throws, and a non-finite real read as
// an integer gives the default.

#include "foundation/value.h"
#include "foundation/value_bits.h"

#include <QString>

namespace kw::runtime {

// An integer as it is; a real truncated toward zero (saturating beyond 64
// bits); a text of decimal or 0x hexadecimal digits; true 1, false 0.
qint64 toInt(const Value& value, qint64 fallback = 0);
// A number as a real; a text trimmed and read as a decimal real ("NaN",
// "Infinity", ".5" and "5." included); true 1.0, false 0.0; a list its last
// element; a map its "value", else its first list of "series", "close",
// "items".
double toDouble(const Value& value, double fallback = 0.0);
// A truth value; a number unless zero (NaN is true); the texts "true", "1",
// "false", "0" in any case and padding; anything else the fallback.
bool toBool(const Value& value, bool fallback = false);

// The reads above for a value of any kind, out of line.
qint64 toIntOfAnyKind(const Value& value, qint64 fallback);
double toDoubleOfAnyKind(const Value& value, double fallback);
bool toBoolOfAnyKind(const Value& value, bool fallback);

// The usual kinds in line, where most reads end: a node reads its flags and
// numbers at every step.
inline qint64 toInt(const Value& value, qint64 fallback) {
  return value.isInt() ? value.toInt() : toIntOfAnyKind(value, fallback);
}
inline double toDouble(const Value& value, double fallback) {
  const Value::Kind kind = value.kind();
  return kind == Value::Kind::real || kind == Value::Kind::integer ? value.toDouble()
                                                                   : toDoubleOfAnyKind(value, fallback);
}
inline bool toBool(const Value& value, bool fallback) {
  return value.isBool() ? value.toBool() : toBoolOfAnyKind(value, fallback);
}

// The number a value holds at a bar index (clamped into the list). A list
// of numbers returns its element as it is, NaN included; in any other list
// an absent or unreadable element gives the fallback.
double resolveIndexedNumericValue(const Value& value, qint64 index, double fallback);

// The price under the normalised symbol of a snapshot's price map when it
// is above zero, else the fallback.
double resolveMarketPrice(const Value& prices, const QString& symbol, double fallback);

// The state series under `key` as a real series that shares the stored one
// (for reading: a write goes through the state's own slot,
// state.member(key).mutableRealSeries()). Another list is converted once and
// stored back; anything else gives a new empty series and stores nothing.
Value stateSeries(Value& state, const QString& key);
// The same for integers (bar times): reals are truncated, elements that are
// non-finite, unreadable or negative (in a loose list) are dropped.
Value stateIntSeries(Value& state, const QString& key);

// Only a text that is not blank after trimming counts as a set constant.
bool hasUsableConstValue(const Value& value);

// "backtest.index" of the state, 0 when unreadable.
qint64 resolveChartCurrentBarIndex(const Value& state);
// A condition at a bar index: truth values, numbers unless zero, the texts
// "true"/"1"/"false"/"0" or a real text unless zero, a map's "value" or
// "series", a list's element at the clamped index; everything else false.
bool resolveChartBooleanInputAtIndex(const Value& value, qint64 index);
bool resolveChartBooleanInput(const Value& value, const Value& state);

// A list, a real series or an integer series: the runtime's lists.
bool isListLike(const Value& value);
// Element i (< size) of a list-like value; a series element as a number.
Value listElement(const Value& list, size_t i);

// A value written as text: a text as it is, absent as the empty text, any
// other value in its text form.
QString valueText(const Value& value);

// Absent, a truth value, a number (non-finite reals included) or a text.
// In line: a formula asks it of every operand it reads.
inline bool isJsonScalar(const Value& value) {
  return value.isNull() || value.isBool() || value.isNumber() || value.isString();
}

// A copy that JSON can hold: maps and lists are copied at every depth,
// scalars stay as they are (non-finite reals included), run objects and
// secrets become their text form (a secret "***").
Value jsonSafeValue(const Value& value);

// True when both values would write the same JSON text once made JSON-safe,
// decided without writing: key order counts, an integer never equals a real
// (1 and 1.0), 0.0 differs from -0.0, a series equals the list of its
// numbers. Non-finite reals have no JSON text and compare by value, NaN
// equal to NaN.
bool deepEquals(const Value& a, const Value& b);

}  // namespace kw::runtime
