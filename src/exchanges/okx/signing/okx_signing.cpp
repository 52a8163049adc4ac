#include "exchanges/okx/signing/okx_signing.h"

#include "common/utils/value_readers.h"
#include "exchanges/shared/exchange_signing.h"
#include "foundation/scheduler.h"
#include "services/transport/http_service.h"

#include <QDateTime>

namespace kw::okx {

QString restTimestamp() { return restTimestamp(kw::clock().nowMs()); }

QString restTimestamp(qint64 epochMs) {
  const QDateTime utc = QDateTime::fromMSecsSinceEpoch(epochMs, Qt::UTC);
  const QDate date = utc.date();
  const QTime time = utc.time();
  return QStringLiteral("%1-%2-%3T%4:%5:%6.%7Z")
      .arg(date.year())
      .arg(date.month(), 2, 10, QLatin1Char('0'))
      .arg(date.day(), 2, 10, QLatin1Char('0'))
      .arg(time.hour(), 2, 10, QLatin1Char('0'))
      .arg(time.minute(), 2, 10, QLatin1Char('0'))
      .arg(time.second(), 2, 10, QLatin1Char('0'))
      .arg(time.msec(), 3, 10, QLatin1Char('0'));
}

QString preHash(const QString& timestamp, const QString& method, const QString& requestPath, const QString& body) {
  return timestamp + method.toUpper() + requestPath + body;
}

QString signRequest(const QString& body, const QString& method, const QString& requestPath, const SecretText& secret,
                    const QString& timestamp) {
  const QByteArray digest = exchange_shared::hmacSha256(preHash(timestamp, method, requestPath, body).toUtf8(), secret);
  return QString::fromLatin1(digest.toBase64());
}

Value buildHeaders(const SecretText& apiKey, const SecretText& passphrase, const QString& sign,
                   const QString& timestamp) {
  return Value::object({{QStringLiteral("OK-ACCESS-KEY"), Value(apiKey)},
                        {QStringLiteral("OK-ACCESS-SIGN"), Value(SecretText(sign))},
                        {QStringLiteral("OK-ACCESS-TIMESTAMP"), timestamp},
                        {QStringLiteral("OK-ACCESS-PASSPHRASE"), Value(passphrase)},
                        {QStringLiteral("Content-Type"), QStringLiteral("application/json")}});
}

QString buildSortedQueryString(const ValueMap& query) {
  return exchange_shared::sortedQuery(query, &encodeQueryComponent);
}

QString resolveApiError(const Value& answer) {
  for (const char* key : {"msg", "message"}) {
    const Value& text = answer.get(QString::fromLatin1(key));
    if (!text.isNull()) return value_readers::valueText(text);
  }
  return QStringLiteral("OKX API error");
}

bool isPermissionDenied(const QString& message) {
  if (message.isEmpty()) return false;
  const QString lower = message.toLower();
  for (const char* word : {"permission", "not authorized", "api key", "apikey", "signature"}) {
    if (lower.contains(QLatin1String(word))) return true;
  }
  return false;
}

}  // namespace kw::okx
