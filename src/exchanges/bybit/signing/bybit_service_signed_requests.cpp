#include "common/utils/trade_platform.h"
#include "exchanges/bybit/bybit_service.h"
#include "exchanges/bybit/signing/bybit_signing.h"
#include "foundation/json_writer.h"
#include "foundation/scheduler.h"
#include "services/transport/http_service.h"

#include <QUrl>

namespace kw {

namespace {

// The base's scheme, host and port; a path of the table's value is dropped.
// The last base read is kept with its origin: parsing it is most of the
// cost, and an order pays it on every request.
QString requestOrigin() {
  static thread_local QString lastBase;
  static thread_local QString lastOrigin;
  const QString baseText = TradePlatform::getPlatformValue(QStringLiteral("spot_http"), QStringLiteral("ByBit"));
  if (baseText == lastBase && !lastOrigin.isNull()) return lastOrigin;
  const QUrl base(baseText);
  QString origin = base.scheme() + QStringLiteral("://") + base.host(QUrl::FullyEncoded);
  if (base.port() != -1) origin += QLatin1Char(':') + QString::number(base.port());
  lastBase = baseText;
  lastOrigin = origin;
  return origin;
}

// The five authentication headers over the payload as it is sent; the key
// and the signature travel as secret values, so no line or dump shows them.
Value signedHeaders(const SecretText& apiKey, const SecretText& apiSecret, const QString& payload) {
  const QString timestamp = QString::number(clock().nowMs());
  return Value::object(
      {{QStringLiteral("X-BAPI-API-KEY"), Value(apiKey)},
       {QStringLiteral("X-BAPI-TIMESTAMP"), timestamp},
       {QStringLiteral("X-BAPI-RECV-WINDOW"), bybit::kRecvWindow},
       {QStringLiteral("X-BAPI-SIGN"), Value::secret(bybit::signRequest(apiKey, payload, apiSecret, timestamp))},
       {QStringLiteral("X-BAPI-SIGN-TYPE"), QStringLiteral("2")},
       {QStringLiteral("Content-Type"), QStringLiteral("application/json")}});
}

}  // namespace

QCoro::Task<HttpServiceResponse<Value>> ByBitService::signedGet(SecretText apiKey, SecretText apiSecret, QString path,
                                                                ValueMap query, CallContext context) {
  const QString origin = requestOrigin();
  // Sent exactly as signed: no query parameters for the client to re-encode.
  const QString queryText = bybit::buildSortedQuery(query);
  const QString url = origin + path + (queryText.isEmpty() ? QString() : QLatin1Char('?') + queryText);
  const Value headers = signedHeaders(apiKey, apiSecret, queryText);
  auto getting = HttpService::to().get<Value>(url, headers, Value(), std::move(context));
  co_return co_await std::move(getting);
}

QCoro::Task<HttpServiceResponse<Value>> ByBitService::signedPost(SecretText apiKey, SecretText apiSecret, Value body,
                                                                 QString path, CallContext context) {
  // Written once: the client sends a text body as it is.
  auto posting = signedPostText(std::move(apiKey), std::move(apiSecret), json::writeText(body), std::move(path),
                                std::move(context));
  co_return co_await std::move(posting);
}

QCoro::Task<HttpServiceResponse<Value>> ByBitService::signedPostText(SecretText apiKey, SecretText apiSecret,
                                                                     QString bodyText, QString path,
                                                                     CallContext context) {
  const QString origin = requestOrigin();
  const Value headers = signedHeaders(apiKey, apiSecret, bodyText);
  auto posting = HttpService::to().post<Value>(origin + path, Value(bodyText), headers, Value(), std::move(context));
  co_return co_await std::move(posting);
}

}  // namespace kw
