#pragma once

#include "common/services/transport/http_service_response.h"
#include "foundation/value.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace kw::binance {

// A signed Binance request already in its URL, sent with "GET", "POST"
// (no body) or otherwise DELETE; HttpService's answer or failure as is.
QCoro::Task<HttpServiceResponse<Value>> sendSignedHttp(QString method, QString url, Value headers);

}  // namespace kw::binance
