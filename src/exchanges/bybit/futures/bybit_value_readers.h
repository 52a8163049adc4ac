#pragma once

#include "exchanges/shared/ws_payload_decoding.h"
#include "foundation/value.h"
#include "services/transport/web_socket_frame.h"

#include <QString>
#include <QStringList>

// The answer checks and lenient readers every Bybit answer and frame goes
// through. None of them fails: every input of any kind gives a result.
namespace kw::bybit {

// "retCode" is the number 0 (0.0 too) or the text "0"; anything else,
// "00" and "0.0" included, is a refusal.
bool isOkResponse(const Value& answer);
// "retMsg" as text when present and not null (an empty one too), else
// "msg", else "Bybit API error".
QString resolveApiError(const Value& answer);

// A number as it is, decimal text (exponent allowed, blanks around it
// ignored); 0 for anything else.
double toDouble(const Value& value);
// An integer as it is, another number truncated, integer text; 0 for
// anything else ("12.5" too).
qint64 toInt(const Value& value);

// The text elements of a list, in order; empty for anything else.
QStringList asStringList(const Value& value);
// Whether one granted entry is wanted.
bool hasAnyPermission(const QStringList& granted, const QStringList& wanted);
// A text naming "wallet" (trimmed), or a list with an element whose text is
// exactly "wallet".
bool hasWalletArg(const Value& args);

using exchange_shared::WsPayload;
inline WsPayload decodeWsPayload(const WebSocketFrame& raw) { return exchange_shared::decodeWsPayload(raw); }

}  // namespace kw::bybit
