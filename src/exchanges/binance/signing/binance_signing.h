#pragma once

#include "foundation/value.h"

#include <QString>

// The canonical query and its HMAC-SHA256 signature of every signed Binance
// request: REST calls and the order adapters build their queries here.
namespace kw::binance {

// Parameters sorted by key (plain code-unit order), a pair left out when its
// value is none or blank, each key and value in the HTTP client's query
// encoding, joined with "&". A value of another kind than text goes as its
// JSON text. Encoding keeps "&", "=", "#", "%" and blanks inside a value from
// adding or replacing a parameter; the unreserved characters of Binance's
// own values read the same.
QString buildSortedQuery(const ValueMap& params);

// 64 lower-case hexadecimal digits of HMAC-SHA256 keyed with the secret's
// UTF-8 over the query's UTF-8. The one place the secret is revealed.
QString signQuery(const QString& query, const SecretText& apiSecret);

// The query as it goes on the wire and is signed: canonical query,
// "&signature=", signature. Never print it.
QString signedQueryText(const ValueMap& params, const SecretText& apiSecret);

// Signs the params of a WebSocket API frame in place. The exchange signs the
// values as the frame carries them, so the signed text is the sorted
// "key=value" pairs joined with "&" without any encoding; a pair left out of
// the text (none or blank) is dropped from the frame too, so the two agree.
void signSocketParams(ValueMap& params, const SecretText& apiSecret);

}  // namespace kw::binance
