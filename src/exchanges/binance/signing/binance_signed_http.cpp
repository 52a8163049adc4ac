#include "exchanges/binance/signing/binance_signed_http.h"

#include "common/i18n/translation.h"
#include "services/platform/order_ws_adapter_base.h"
#include "services/transport/http_service.h"

namespace kw::binance {

QCoro::Task<HttpServiceResponse<Value>> sendSignedHttp(QString method, QString url, Value headers,
                                                       CallContext context) {
  static_assert(kOrderAnswerLimitMs == OrderWsAdapterBase::kReplyTimeoutMs);
  HttpService& http = HttpService::to();
  if (method == QLatin1String("GET")) {
    auto getting = http.get<Value>(url, headers, {}, std::move(context));
    co_return co_await std::move(getting);
  }
  if (method == QLatin1String("POST")) {
    auto posting = http.post<Value>(url, Value(), headers, {}, std::move(context));
    co_return co_await std::move(posting);
  }
  if (method == QLatin1String("PUT")) {
    auto putting = http.put<Value>(url, headers, {}, std::move(context));
    co_return co_await std::move(putting);
  }
  auto deleting = http.deleteRequest<Value>(url, headers, std::move(context));
  co_return co_await std::move(deleting);
}

QString rateLimitText(int status, const QString& retryAfter) {
  const QString code = QString::number(status);
  if (retryAfter.isEmpty()) return tr(QStringLiteral("binance_order_retry_later"), {{QStringLiteral("statusCode"), code}});
  return tr(QStringLiteral("binance_order_retry_after"),
            {{QStringLiteral("statusCode"), code}, {QStringLiteral("seconds"), retryAfter}});
}

}  // namespace kw::binance
