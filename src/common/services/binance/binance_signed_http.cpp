#include "common/services/binance/binance_signed_http.h"

#include "common/services/transport/http_service.h"

namespace kw::binance {

QCoro::Task<HttpServiceResponse<Value>> sendSignedHttp(QString method, QString url, Value headers,
                                                       CallContext context) {
  HttpService& http = HttpService::to();
  if (method == QLatin1String("GET")) co_return co_await http.get<Value>(url, headers, {}, std::move(context));
  if (method == QLatin1String("POST")) {
    co_return co_await http.post<Value>(url, Value(), headers, {}, std::move(context));
  }
  co_return co_await http.deleteRequest<Value>(url, headers, std::move(context));
}

}  // namespace kw::binance
