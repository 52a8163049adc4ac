#pragma once

#include "foundation/value.h"
#include "services/transport/http_service_response.h"

#include <QString>

// What the exchanges' key checks answer the platform router.
namespace kw::exchange_shared {

// {"status", "message", "enableSpotAndMarginTrading", "enableFutures",
// "enableWithdrawals"}, both trading flags from `trade`.
Value permissionAnswer(int status, const QString& message, bool trade, bool withdraw);
// A map answer of status 200, else null.
Value mapAnswerBody(const HttpServiceResponse<Value>& response);

}  // namespace kw::exchange_shared
