#include "common/utils/trade_platform.h"
#include "exchanges/bitget/bitget_service.h"
#include "exchanges/bitget/signing/bitget_signing.h"
#include "exchanges/bitget/signing/bitget_time_sync.h"
#include "foundation/json_writer.h"
#include "services/transport/http_service.h"

namespace kw {

namespace {

// The signed request's headers; the key, signature and passphrase travel
// as secret values, which no line prints.
Value signedHeaders(const SecretText& apiKey, const SecretText& apiPassphrase, const QString& signature,
                    const QString& timestamp) {
  return Value::object({{QStringLiteral("ACCESS-KEY"), Value(apiKey)},
                        {QStringLiteral("ACCESS-SIGN"), Value::secret(signature)},
                        {QStringLiteral("ACCESS-TIMESTAMP"), timestamp},
                        {QStringLiteral("ACCESS-PASSPHRASE"), Value(apiPassphrase)},
                        {QStringLiteral("Content-Type"), QStringLiteral("application/json")},
                        {QStringLiteral("locale"), QStringLiteral("en-US")}});
}

}  // namespace

// The request goes to the time-sync key of the base (its scheme, host and
// port), so the clock and the request reach one endpoint; a path written
// in the base is not carried.
QCoro::Task<HttpServiceResponse<Value>> BitGetService::signedGet(SecretText apiKey, SecretText apiPassphrase,
                                                                 SecretText apiSecret, QString path, ValueMap query,
                                                                 CallContext context) {
  const QString baseUrl = TradePlatform::getPlatformValue(QStringLiteral("spot_http"), kPlatformName);
  const QString requestPath = bitget::buildRequestPath(path, query);
  const QString url = BitgetTimeSync::normalizeBaseUrl(baseUrl) + requestPath;
  BitgetTimeSync::Send send = [&](QString timestamp) -> QCoro::Task<HttpServiceResponse<Value>> {
    const QString signature = bitget::signRequest({}, QStringLiteral("GET"), requestPath, apiSecret, timestamp);
    auto getting =
        HttpService::to().get<Value>(url, signedHeaders(apiKey, apiPassphrase, signature, timestamp), {}, context);
    co_return co_await std::move(getting);
  };
  auto running = BitgetTimeSync::runSignedRequest(QStringLiteral("GET ") + path, baseUrl, std::move(send));
  co_return co_await std::move(running);
}

QCoro::Task<HttpServiceResponse<Value>> BitGetService::signedPost(SecretText apiKey, SecretText apiPassphrase,
                                                                  SecretText apiSecret, Value body, QString path,
                                                                  CallContext context) {
  const QString baseUrl = TradePlatform::getPlatformValue(QStringLiteral("spot_http"), kPlatformName);
  const QString requestPath = bitget::buildRequestPath(path);
  const QString url = BitgetTimeSync::normalizeBaseUrl(baseUrl) + requestPath;
  // Written once: every attempt signs and sends these very bytes.
  const QString bodyText = json::writeText(body);
  BitgetTimeSync::Send send = [&](QString timestamp) -> QCoro::Task<HttpServiceResponse<Value>> {
    const QString signature = bitget::signRequest(bodyText, QStringLiteral("POST"), requestPath, apiSecret, timestamp);
    auto posting = HttpService::to().post<Value>(url, Value(bodyText),
                                                 signedHeaders(apiKey, apiPassphrase, signature, timestamp), {}, context);
    co_return co_await std::move(posting);
  };
  auto running = BitgetTimeSync::runSignedRequest(QStringLiteral("POST ") + path, baseUrl, std::move(send));
  co_return co_await std::move(running);
}

}  // namespace kw
