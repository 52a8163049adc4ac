#include "common/utils/trade_platform.h"
#include "exchanges/htx/htx_service.h"
#include "exchanges/htx/signing/htx_signing.h"
#include "foundation/scheduler.h"
#include "services/transport/http_service.h"

#include <QUrl>

namespace kw {

namespace {

// HTX signs the host alone: no scheme, no port.
QString signedHost(const QString& baseUrl) { return QUrl(baseUrl).host(); }

}  // namespace

QCoro::Task<std::optional<QString>> HtxService::createUserListenKey(SecretText, bool) {
  co_return QString::number(kw::clock().nowMs());
}

// The query is written and signed here once and reaches the client inside
// the URL, so the text that was signed is the text that is sent.
QCoro::Task<HttpServiceResponse<Value>> HtxService::signedGet(SecretText apiKey, SecretText apiSecret,
                                                              std::map<QString, QString> params, QString path,
                                                              CallContext context) {
  const QString baseUrl = TradePlatform::getPlatformValue(QStringLiteral("spot_http"), kPlatformName);
  htx::SignedParams signedParams = htx::authParams(apiKey, htx::formatTimestampUtc());
  for (auto& [name, value] : params) signedParams[name] = std::move(value);
  const QString query = htx::signedQuery(signedHost(baseUrl), QStringLiteral("GET"), signedParams, path, apiSecret);
  auto getting = HttpService::to().get<Value>(baseUrl + path + QLatin1Char('?') + query, Value(), Value(), std::move(context));
  co_return co_await std::move(getting);
}

QCoro::Task<HttpServiceResponse<Value>> HtxService::signedPost(SecretText apiKey, SecretText apiSecret,
                                                               QString baseUrl, Value body, QString path,
                                                               CallContext context) {
  const htx::SignedParams signedParams = htx::authParams(apiKey, htx::formatTimestampUtc());
  const QString query = htx::signedQuery(signedHost(baseUrl), QStringLiteral("POST"), signedParams, path, apiSecret);
  auto posting = HttpService::to().post<Value>(baseUrl + path + QLatin1Char('?') + query, std::move(body), Value(),
                                               Value(), std::move(context));
  co_return co_await std::move(posting);
}

QCoro::Task<HttpServiceResponse<Value>> HtxService::signedRead(SecretText apiKey, SecretText apiSecret,
                                                               QString baseUrl, Value body, QString path,
                                                               CallContext context) {
  return signedPost(std::move(apiKey), std::move(apiSecret), std::move(baseUrl), std::move(body), std::move(path),
                    context.idempotent());
}

}  // namespace kw
