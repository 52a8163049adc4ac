#pragma once

#include "foundation/value.h"
#include "services/transport/http_service.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace kw::bybit {

// An unsigned GET on ByBit's REST base ("spot_http" of its table row, so
// the KWELT_ENDPOINT_BYBIT_* overrides apply); none, once failureLine and
// what went wrong are printed, when the request failed or nothing
// answered. The query travels as the client's parameters, each key and
// value encoded on its own. Only a missing table key raises.
QCoro::Task<std::optional<HttpServiceResponse<Value>>> publicAnswer(QString path, ValueMap query, QString failureLine,
                                                                    CallContext context);

}  // namespace kw::bybit
