#include "exchanges/shared/public_get.h"

#include "foundation/diagnostics.h"
#include "foundation/errors.h"

#include <exception>

namespace kw::exchange_shared {

QCoro::Task<std::optional<HttpServiceResponse<Value>>> publicGet(QString url, ValueMap query, QString failureLine,
                                                                 CallContext context) {
  QString failure;
  try {
    auto getting = HttpService::to().get<Value>(url, Value(), Value(std::move(query)), std::move(context));
    HttpServiceResponse<Value> response = co_await std::move(getting);
    if (response.statusCode != 0) co_return std::move(response);
    failure = QStringLiteral("no answer (status 0)");
  } catch (...) {
    failure = describeException(std::current_exception());
  }
  debugPrint(failureLine + failure);
  co_return std::nullopt;
}

}  // namespace kw::exchange_shared
