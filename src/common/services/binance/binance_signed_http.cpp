#include "common/services/binance/binance_signed_http.h"

#include "common/i18n/translation.h"
#include "common/services/transport/http_service.h"

namespace kw::binance {

QCoro::Task<HttpServiceResponse<Value>> sendSignedHttp(QString method, QString url, Value headers,
                                                       CallContext context) {
  HttpService& http = HttpService::to();
  if (method == QLatin1String("GET")) {
    auto getTask = http.get<Value>(url, headers, {}, std::move(context));
    co_return co_await std::move(getTask);
  }
  if (method == QLatin1String("POST")) {
    auto postTask = http.post<Value>(url, Value(), headers, {}, std::move(context));
    co_return co_await std::move(postTask);
  }
  co_return co_await http.deleteRequest<Value>(url, headers, std::move(context));
}

QString rateLimitText(int status, const QString& retryAfter) {
  const QString code = QString::number(status);
  if (retryAfter.isEmpty()) return tr(QStringLiteral("binance_order_retry_later"), {{QStringLiteral("statusCode"), code}});
  return tr(QStringLiteral("binance_order_retry_after"),
            {{QStringLiteral("statusCode"), code}, {QStringLiteral("seconds"), retryAfter}});
}

}  // namespace kw::binance
