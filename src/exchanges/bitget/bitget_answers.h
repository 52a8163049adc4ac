#pragma once

#include "exchanges/shared/candle_answer_reader.h"
#include "exchanges/shared/answer_fields.h"
#include "foundation/value.h"

#include <QString>

#include <initializer_list>

// How Bitget's REST answers read: the envelope's acceptance, the error
// text shown for a refusal, and the lenient number of its fields.
namespace kw::bitget {

// True when "code" as text is "00000", else when "msg" (or "message" when
// "msg" is absent) reads "success" in any case. Callers check first that
// something answered and that the answer is a map.
bool isOkResponse(const Value& answer);

// The translated "Bitget error: <code> <msg>"; "Bitget request failed"
// when the answer names neither a code nor a message.
QString resolveApiError(const Value& answer);
// The translated "Bitget error: <detail>".
QString errorText(const QString& detail);

using exchange_shared::firstPresent;

// A number as a double; text parsed as a decimal; anything else, or text
// that does not parse, 0.
double parseNum(const Value& value);

// The candle answer's form for reading it straight from its bytes: "code"
// "00000", rows [ts, o, h, l, c, volume, ...] in "data", read as parseNum
// reads their cells.
inline constexpr exchange_shared::CandleEnvelope kCandleEnvelope{{}, "data", "code", "00000", false, true, false};

}  // namespace kw::bitget
