#include "pages/window/account/account_public_ip.h"

#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/value.h"
#include "services/transport/call_context.h"
#include "services/transport/http_service.h"
#include "services/transport/maker_service_address.h"

#ifndef KWELT_IP_ECHO_URL
#define KWELT_IP_ECHO_URL ""
#endif

namespace kw {

// The rules of the maker's service address: https, a host, nothing else.
QUrl AccountPublicIp::parseEchoUrl(const QString& text) { return parseMakerServiceBaseUrl(text); }

QUrl AccountPublicIp::echoUrl() {
  const QByteArray fromEnvironment = qgetenv("KWELT_IP_ECHO_URL");
  const QString text =
      fromEnvironment.isEmpty() ? QString::fromUtf8(KWELT_IP_ECHO_URL) : QString::fromUtf8(fromEnvironment);
  const QUrl url = parseEchoUrl(text);
  if (url.isEmpty() && !text.trimmed().isEmpty()) {
    debugPrint(QStringLiteral("[account][public-ip] the IP-echo address is not an https address; no look-up"));
  }
  return url;
}

QCoro::Task<QString> AccountPublicIp::fetch() {
  const QUrl url = echoUrl();
  if (url.isEmpty()) co_return QString();
  HttpService* http = tryFind<HttpService>();
  if (!http) co_return QString();
  try {
    auto request = http->get<Value>(url.toString(), Value(),
                                    Value::object({{QStringLiteral("format"), QStringLiteral("json")}}),
                                    CallContext().sentOnce().withAnswerLimit(kTimeoutMs));
    const HttpServiceResponse<Value> answer = co_await std::move(request);
    if (answer.statusCode < 200 || answer.statusCode > 299) co_return QString();
    if (!answer.data || !answer.data->isMap()) co_return QString();
    const Value ip = answer.data->value(QStringLiteral("ip"));
    if (!ip.isString()) co_return QString();
    const QString text = ip.toString().trimmed();
    if (text.size() > kMaxLength) co_return QString();
    co_return text;
  } catch (...) {
    debugPrint(QStringLiteral("[account][public-ip] look-up failed: ") + describeException(std::current_exception()));
  }
  co_return QString();
}

}  // namespace kw
