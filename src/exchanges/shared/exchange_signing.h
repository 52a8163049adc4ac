#pragma once

#include "foundation/value.h"
#include "services/transport/web_socket_frame.h"

#include <QByteArray>
#include <QString>

#include <variant>

// The signing pieces every exchange's requests share: the canonical sorted
// query and HMAC-SHA256 over it. Each exchange adds its own text to sign
// and its own digest form (hex here, or toBase64() of the raw digest).
namespace kw::exchange_shared {

// Parameters sorted by key (plain code-unit order), a pair left out when its
// value is none or blank, each key and value written by `encode`, joined
// with "&". A value of another kind than text goes as its JSON text.
QString sortedQuery(const ValueMap& params, QString (*encode)(const QString&));

// The raw HMAC-SHA256 digest of the data keyed with the secret's UTF-8.
// The one place a signing secret is revealed.
QByteArray hmacSha256(const QByteArray& data, const SecretText& secret);
// 64 lower-case hexadecimal digits of hmacSha256 over the text's UTF-8.
QString hmacSha256Hex(const QString& text, const SecretText& secret);

// A socket message's JSON value, or the message itself when it is none:
// text that does not parse stays a text value, bytes that are no strict
// UTF-8 JSON stay the bytes.
using SocketPayload = std::variant<Value, QByteArray>;
SocketPayload decodeSocketPayload(const WebSocketFrame& raw);

}  // namespace kw::exchange_shared
