#include "common/services/binance/binance_signing.h"

#include "common/services/binance/binance_value_readers.h"
#include "common/services/transport/http_service.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <stdexcept>

namespace kw::binance {

namespace {

// The sorted pairs with a text, each written by encode.
QString sortedPairs(const ValueMap& params, QString (*encode)(const QString&)) {
  QStringList keys;
  keys.reserve(static_cast<qsizetype>(params.size()));
  for (const auto& entry : params) keys.append(entry.first);
  std::sort(keys.begin(), keys.end());
  QString query;
  for (const QString& key : keys) {
    const QString text = valueText(params.at(key));
    if (text.trimmed().isEmpty()) continue;
    if (!query.isEmpty()) query += QLatin1Char('&');
    query += encode(key) + QLatin1Char('=') + encode(text);
  }
  return query;
}

QString asCarried(const QString& text) { return text; }

}  // namespace

QString buildSortedQuery(const ValueMap& params) { return sortedPairs(params, &encodeQueryComponent); }

QString signQuery(const QString& query, const SecretText& apiSecret) {
  const QByteArray key = apiSecret.reveal().toUtf8();
  const QByteArray data = query.toUtf8();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!HMAC(EVP_sha256(), key.constData(), static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(data.constData()), static_cast<size_t>(data.size()), digest,
            &length)) {
    throw std::runtime_error("HMAC-SHA256 failed");
  }
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), static_cast<int>(length)).toHex());
}

QString signedQueryText(const ValueMap& params, const SecretText& apiSecret) {
  const QString query = buildSortedQuery(params);
  return query + QStringLiteral("&signature=") + signQuery(query, apiSecret);
}

void signSocketParams(ValueMap& params, const SecretText& apiSecret) {
  params.erase(QStringLiteral("signature"));
  for (auto it = params.begin(); it != params.end();) {
    it = valueText(it->second).trimmed().isEmpty() ? params.erase(it) : std::next(it);
  }
  params[QStringLiteral("signature")] = Value(signQuery(sortedPairs(params, &asCarried), apiSecret));
}

}  // namespace kw::binance
