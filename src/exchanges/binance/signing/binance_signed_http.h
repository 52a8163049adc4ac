#pragma once

#include "exchanges/shared/order_write.h"
#include "foundation/value.h"
#include "services/transport/call_context.h"
#include "services/transport/http_service_response.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace kw::binance {

// How long a request of the order road (a placement, a cancel, the look-up
// settling one) waits for its answer: as long as the order socket waits for
// its reply.
inline constexpr qint64 kOrderAnswerLimitMs = exchange_shared::kOrderAnswerLimitMs;

// A signed Binance request already in its URL, sent with "GET", "POST",
// "PUT" (no body) or otherwise DELETE with the context as given (an order
// write brings the order road's); HttpService's answer or failure as is.
// The context's probe hears the failing statuses.
QCoro::Task<HttpServiceResponse<Value>> sendSignedHttp(QString method, QString url, Value headers,
                                                       CallContext context = {});

// The translated text of a 429 or 418, with its Retry-After (seconds) when
// given.
QString rateLimitText(int status, const QString& retryAfter);

}  // namespace kw::binance
