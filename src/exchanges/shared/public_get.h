#pragma once

#include "foundation/value.h"
#include "services/transport/http_service.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace kw::exchange_shared {

// The answer to a public GET of url, the query travelling as the client's
// parameters (each key and value encoded on its own). None, with
// failureLine and the reason printed, for a failed request or no answer
// (status 0).
QCoro::Task<std::optional<HttpServiceResponse<Value>>> publicGet(QString url, ValueMap query, QString failureLine,
                                                                 CallContext context);

}  // namespace kw::exchange_shared
