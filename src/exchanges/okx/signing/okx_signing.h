#pragma once

#include "foundation/value.h"

#include <QString>

// The signing of OKX v5 REST requests: the timestamp, the Base64
// HMAC-SHA256 over timestamp + method + request path + body, the four
// "OK-ACCESS-*" headers and the query text that is signed and sent.
namespace kw::okx {

// kw::clock()'s now in UTC as "2024-03-05T07:08:09.045Z", whatever the
// machine's zone.
QString restTimestamp();
QString restTimestamp(qint64 epochMs);

// The text OKX signs: timestamp, upper-case method, the request path with
// "?" and the query when there is one, and the body ("" for a GET), with
// nothing between them.
QString preHash(const QString& timestamp, const QString& method, const QString& requestPath, const QString& body);
// Base64 (padded) of HMAC-SHA256 keyed with the secret's UTF-8 over the
// pre-hash text's UTF-8.
QString signRequest(const QString& body, const QString& method, const QString& requestPath, const SecretText& secret,
                    const QString& timestamp);

// "OK-ACCESS-KEY", "OK-ACCESS-SIGN", "OK-ACCESS-TIMESTAMP",
// "OK-ACCESS-PASSPHRASE" and "Content-Type" in that order; the key, the
// signature and the passphrase travel as secret values, so no written form
// of the map shows them.
Value buildHeaders(const SecretText& apiKey, const SecretText& passphrase, const QString& sign,
                   const QString& timestamp);

// Keys in ascending code-unit order, "key=value" joined with "&", each key
// and value in the HTTP client's query encoding: OKX's own ids and numbers
// read the same, while "&", "=", "#" or "%" inside a value cannot add or
// change a parameter of a signed request. A blank value is left out.
QString buildSortedQueryString(const ValueMap& query);

// The error text of an OKX answer: "msg" when present and not null (empty
// too), else "message", else "OKX API error".
QString resolveApiError(const Value& answer);
// Whether a message names a refused key or signature: "permission", "not
// authorized", "api key", "apikey" or "signature", any case.
bool isPermissionDenied(const QString& message);

}  // namespace kw::okx
