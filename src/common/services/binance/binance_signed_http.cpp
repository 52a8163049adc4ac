#include "common/services/binance/binance_signed_http.h"

#include "common/services/transport/http_service.h"

namespace kw::binance {

QCoro::Task<HttpServiceResponse<Value>> sendSignedHttp(QString method, QString url, Value headers) {
  if (method == QLatin1String("GET")) co_return co_await HttpService::to().get<Value>(url, headers);
  if (method == QLatin1String("POST")) co_return co_await HttpService::to().post<Value>(url, Value(), headers);
  co_return co_await HttpService::to().deleteRequest<Value>(url, headers);
}

}  // namespace kw::binance
