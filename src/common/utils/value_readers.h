#pragma once

#include "foundation/value.h"

#include <QString>

#include <optional>

// The lenient readers of loose exchange values that the order rows and
// every exchange's row mappers share. None of them fails: every input of
// any kind gives a result.
namespace kw::value_readers {

// The text of a value of any kind: text as it is, none as "", anything else
// as its JSON text.
QString valueText(const Value& value);

// A number as it is; text parsed as a decimal number in the system's form
// (num::tryParseDouble: surrounding blanks ignored, "NaN" and "Infinity"
// read); none for anything else or text that does not parse.
std::optional<double> toDouble(const Value& value);
// toDouble with 0 in place of none.
double asDouble(const Value& value);
// toDouble when it is finite and above 0; none otherwise.
std::optional<double> positiveNumber(const Value& value);
// An integer as it is, another number truncated, text trimmed and read as
// an integer; none for anything else.
std::optional<qint64> toInt(const Value& value);
// Epoch milliseconds from an integer, a truncated real, integer text or
// date-time text; 0 for anything else.
qint64 parseTimeToInt(const Value& value);
// Epoch milliseconds of an ISO-8601 date and time as rows carry them: "T"
// or one blank between date and time, seconds and a fraction optional, "Z"
// or an offset optional (local time without one); 0 for any other text,
// a date alone included.
qint64 isoDateTimeMs(const QString& text);
// A truth value as it is, a number unless it is 0, otherwise text that
// reads "true" or "1" (trimmed, any case).
bool toBool(const Value& value);

// The first number run of a value's text, with its fraction and exponent
// ("1e-5", "1234.5 USDT"); none when there is none.
std::optional<double> parseNumeric(const Value& value);

}  // namespace kw::value_readers
