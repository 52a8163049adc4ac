#pragma once

#include "foundation/value.h"
#include "services/transport/http_service_response.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace kw::okx {

// The answer to a public GET of path on OKX's "spot_http" base (so the
// endpoint overrides reach it), its bytes kept as they came. None, with
// failureLine and the reason printed, for a failed request or no answer.
// Only a missing exchange-table key raises.
QCoro::Task<std::optional<HttpServiceResponse<Value>>> publicAnswer(QString path, ValueMap query,
                                                                   QString failureLine);

}  // namespace kw::okx
