#pragma once

#include "foundation/value.h"
#include "services/transport/call_context.h"
#include "services/transport/http_service_response.h"

#include <QCoro/QCoroTask>
#include <QString>

// Signed OKX v5 REST requests on the exchange table's "spot_http" base
// (spot and swap alike). Each takes a fresh timestamp and signs exactly
// the path, query and body that go on the wire. HttpService's answer or
// failure is passed on as it is; business errors ("code" other than "0")
// are the caller's to read. A missing "spot_http" raises before anything
// is signed or sent.
namespace kw::okx {

// GET of path ("/api/v5/...") with the sorted, encoded query appended
// after "?" when there is one.
QCoro::Task<HttpServiceResponse<Value>> signedGet(SecretText apiKey, SecretText passphrase, SecretText secret,
                                                  QString path, ValueMap query, CallContext context = {});
// POST of the body written once as compact JSON (insertion order); those
// bytes are signed and sent. A change of the account goes out once.
QCoro::Task<HttpServiceResponse<Value>> signedPost(SecretText apiKey, SecretText passphrase, SecretText secret,
                                                   Value body, QString path, CallContext context = {});

// The request path as signed and sent: path, and "?" with the query text
// when the query gives one.
QString requestPathWithQuery(const QString& path, const ValueMap& query);

// The maps of a list answer's "data", in the exchange's order: empty for a
// status other than 200, a body that is no object or a "code" other than
// "0" (printed as "OKX API error: " and the message), and for a null
// "data"; a "data" that is no list raises.
ValueList extractListFromResponse(const HttpServiceResponse<Value>& response);

}  // namespace kw::okx
