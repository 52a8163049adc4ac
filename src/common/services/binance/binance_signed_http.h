#pragma once

#include "common/services/transport/call_context.h"
#include "common/services/transport/http_service_response.h"
#include "foundation/value.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace kw::binance {

// A signed Binance request already in its URL, sent with "GET", "POST"
// (no body) or otherwise DELETE; HttpService's answer or failure as is.
// The context's probe hears the failing statuses.
QCoro::Task<HttpServiceResponse<Value>> sendSignedHttp(QString method, QString url, Value headers,
                                                       CallContext context = {});

// The translated text of a 429 or 418, with its Retry-After (seconds) when
// given.
QString rateLimitText(int status, const QString& retryAfter);

}  // namespace kw::binance
