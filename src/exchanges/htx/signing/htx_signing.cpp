#include "exchanges/htx/signing/htx_signing.h"

#include "exchanges/shared/exchange_signing.h"
#include "foundation/scheduler.h"
#include "services/transport/http_service.h"

#include <QDateTime>
#include <QTimeZone>

namespace kw::htx {

QString formatTimestampUtc() { return formatTimestampUtc(kw::clock().nowMs()); }

QString formatTimestampUtc(qint64 epochMs) {
  return QDateTime::fromMSecsSinceEpoch(epochMs, QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

QString signingQuery(const SignedParams& params) {
  QString query;
  for (const auto& [name, value] : params) {
    if (!query.isEmpty()) query += QLatin1Char('&');
    query += encodeQueryComponent(name) + QLatin1Char('=') + encodeQueryComponent(value);
  }
  return query;
}

QString preSignText(const QString& host, const QString& method, const SignedParams& params, const QString& path) {
  return method + QLatin1Char('\n') + host + QLatin1Char('\n') + path + QLatin1Char('\n') + signingQuery(params);
}

QString buildSignature(const QString& host, const QString& method, const SignedParams& params, const QString& path,
                       const SecretText& secret) {
  const QByteArray digest = exchange_shared::hmacSha256(preSignText(host, method, params, path).toUtf8(), secret);
  return QString::fromLatin1(digest.toBase64());
}

SignedParams authParams(const SecretText& apiKey, const QString& timestamp) {
  return {{QStringLiteral("AccessKeyId"), apiKey.reveal()},
          {QStringLiteral("SignatureMethod"), QStringLiteral("HmacSHA256")},
          {QStringLiteral("SignatureVersion"), QStringLiteral("2")},
          {QStringLiteral("Timestamp"), timestamp}};
}

QString signedQuery(const QString& host, const QString& method, const SignedParams& params, const QString& path,
                    const SecretText& secret) {
  return signingQuery(params) + QStringLiteral("&Signature=") +
         encodeQueryComponent(buildSignature(host, method, params, path, secret));
}

}  // namespace kw::htx
