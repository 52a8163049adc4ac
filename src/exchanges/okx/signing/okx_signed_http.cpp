#include "exchanges/okx/signing/okx_signed_http.h"

#include "common/utils/trade_platform.h"
#include "common/utils/value_readers.h"
#include "exchanges/okx/signing/okx_signing.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/json_writer.h"
#include "services/transport/http_service.h"

namespace kw::okx {

namespace {

QString restBase() { return TradePlatform::getPlatformValue(QStringLiteral("spot_http"), QStringLiteral("OKX")); }

}  // namespace

QString requestPathWithQuery(const QString& path, const ValueMap& query) {
  const QString text = buildSortedQueryString(query);
  return text.isEmpty() ? path : path + QLatin1Char('?') + text;
}

ValueList extractListFromResponse(const HttpServiceResponse<Value>& response) {
  if (response.statusCode != 200 || !response.data || !response.data->isMap()) return {};
  const Value& body = *response.data;
  if (value_readers::valueText(body.get(QStringLiteral("code"))) != QLatin1String("0")) {
    const Value* msg = body.find(QStringLiteral("msg"));
    debugPrint(QStringLiteral("OKX API error: ") +
               value_readers::valueText(msg && !msg->isNull() ? *msg : body.get(QStringLiteral("message"))));
    return {};
  }
  const Value& data = body.get(QStringLiteral("data"));
  if (data.isNull()) return {};
  if (!data.isList()) throw Error(QStringLiteral("OKX answer data is not a list"));
  ValueList out;
  out.reserve(data.size());
  for (const Value& item : data.asList())
    if (item.isMap()) out.push_back(item.shallowCopy());
  return out;
}

QCoro::Task<HttpServiceResponse<Value>> signedGet(SecretText apiKey, SecretText passphrase, SecretText secret,
                                                  QString path, ValueMap query, CallContext context) {
  const QString base = restBase();
  const QString requestPath = requestPathWithQuery(path, query);
  const QString timestamp = restTimestamp();
  const QString sign = signRequest(QString(), QStringLiteral("GET"), requestPath, secret, timestamp);
  Value headers = buildHeaders(apiKey, passphrase, sign, timestamp);
  auto getting = HttpService::to().get<Value>(base + requestPath, std::move(headers), {}, std::move(context));
  co_return co_await std::move(getting);
}

QCoro::Task<HttpServiceResponse<Value>> signedPost(SecretText apiKey, SecretText passphrase, SecretText secret,
                                                   Value body, QString path, CallContext context) {
  const QString base = restBase();
  const QString timestamp = restTimestamp();
  // Written once: the text signed is the text sent.
  const QString bodyText = json::writeText(body);
  const QString sign = signRequest(bodyText, QStringLiteral("POST"), path, secret, timestamp);
  Value headers = buildHeaders(apiKey, passphrase, sign, timestamp);
  auto posting = HttpService::to().post<Value>(base + path, Value(bodyText), std::move(headers), {},
                                               context.sentOnce());
  co_return co_await std::move(posting);
}

}  // namespace kw::okx
