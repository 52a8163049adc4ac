#pragma once

#include "foundation/value.h"

#include <QString>

// The text and signature of every signed Bybit v5 request: REST calls and
// the private socket's authentication build them here.
namespace kw::bybit {

// The receive window of every signed request, in milliseconds, as sent in
// "X-BAPI-RECV-WINDOW" and as signed.
inline const QString kRecvWindow = QStringLiteral("5000");

// Parameters sorted by key (plain code-unit order, so "Zeta" before
// "alpha"), a pair left out when its value is none or blank, each key and
// value in the HTTP client's query encoding, joined with "&". Bybit's own
// values are unreserved characters and read the same; a value holding "&",
// "=" or a blank stays one parameter. This text is both sent and signed.
QString buildSortedQuery(const ValueMap& params);

// What Bybit hashes: timestamp + API key + receive window + payload (the
// query text of a GET, the JSON body of a POST), nothing between them.
QString signaturePayload(const QString& timestamp, const SecretText& apiKey, const QString& payload);

// 64 lower-case hexadecimal digits of HMAC-SHA256, keyed with the secret's
// UTF-8, over signaturePayload's UTF-8. Never print it.
QString signRequest(const SecretText& apiKey, const QString& payload, const SecretText& apiSecret,
                    const QString& timestamp);

}  // namespace kw::bybit
