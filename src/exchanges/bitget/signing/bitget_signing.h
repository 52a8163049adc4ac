#pragma once

#include "foundation/value.h"

#include <QString>

// The request path, sorted query and signature of every signed Bitget
// request. The service, its order adapters and the private-socket login
// sign the same way.
namespace kw::bitget {

// The entries sorted by key (code-unit order), each key and value in the
// HTTP client's query encoding, joined with "&"; a blank or missing value
// leaves its entry out. Bitget's own values (symbols, product types,
// numbers) hold only unreserved characters and read the same encoded; a
// value holding "&" or "=" cannot add a parameter.
QString buildSortedQuery(const ValueMap& query);

// `path` with a leading "/", then "?" and the sorted query when there is
// one. Exactly what goes into the URL and into the signature.
QString buildRequestPath(const QString& path, const ValueMap& query = {});

// timestamp + upper-case method + request path + body, with nothing
// between them: the text Bitget signs.
QString preHash(const QString& timestamp, const QString& method, const QString& requestPath, const QString& body);

// Base64 (standard alphabet, padded) of HMAC-SHA256 keyed with the secret's
// UTF-8 over the pre-hash text's UTF-8. Never print it.
QString signRequest(const QString& body, const QString& method, const QString& requestPath,
                    const SecretText& apiSecret, const QString& timestamp);

}  // namespace kw::bitget
