#include "exchanges/bitget/signing/bitget_signing.h"

#include "exchanges/shared/exchange_signing.h"
#include "services/transport/http_service.h"

namespace kw::bitget {

QString buildSortedQuery(const ValueMap& query) {
  return exchange_shared::sortedQuery(query, &encodeQueryComponent);
}

QString buildRequestPath(const QString& path, const ValueMap& query) {
  QString requestPath = path.startsWith(u'/') ? path : QStringLiteral("/") + path;
  const QString sorted = buildSortedQuery(query);
  if (!sorted.isEmpty()) requestPath += QLatin1Char('?') + sorted;
  return requestPath;
}

QString preHash(const QString& timestamp, const QString& method, const QString& requestPath, const QString& body) {
  return timestamp + method.toUpper() + requestPath + body;
}

QString signRequest(const QString& body, const QString& method, const QString& requestPath,
                    const SecretText& apiSecret, const QString& timestamp) {
  const QByteArray digest =
      exchange_shared::hmacSha256(preHash(timestamp, method, requestPath, body).toUtf8(), apiSecret);
  return QString::fromLatin1(digest.toBase64());
}

}  // namespace kw::bitget
