#include "exchanges/shared/exchange_signing.h"

#include "common/utils/value_readers.h"
#include "foundation/json_reader.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <QStringList>

#include <algorithm>
#include <stdexcept>

namespace kw::exchange_shared {

QString sortedQuery(const ValueMap& params, QString (*encode)(const QString&)) {
  QStringList keys;
  keys.reserve(static_cast<qsizetype>(params.size()));
  for (const auto& entry : params) keys.append(entry.first);
  std::sort(keys.begin(), keys.end());
  QString query;
  for (const QString& key : keys) {
    const QString text = value_readers::valueText(params.at(key));
    if (text.trimmed().isEmpty()) continue;
    if (!query.isEmpty()) query += QLatin1Char('&');
    query += encode(key) + QLatin1Char('=') + encode(text);
  }
  return query;
}

QByteArray hmacSha256(const QByteArray& data, const SecretText& secret) {
  const QByteArray key = secret.reveal().toUtf8();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!HMAC(EVP_sha256(), key.constData(), static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(data.constData()), static_cast<size_t>(data.size()), digest,
            &length)) {
    throw std::runtime_error("HMAC-SHA256 failed");
  }
  return QByteArray(reinterpret_cast<const char*>(digest), static_cast<int>(length));
}

QString hmacSha256Hex(const QString& text, const SecretText& secret) {
  return QString::fromLatin1(hmacSha256(text.toUtf8(), secret).toHex());
}

SocketPayload decodeSocketPayload(const WebSocketFrame& raw) {
  if (const auto* text = std::get_if<QString>(&raw)) {
    json::ParseResult parsed = json::parseText(*text);
    if (!parsed.ok()) return Value(*text);
    return std::move(parsed.value);
  }
  // The reader checks UTF-8 strictly, so one parse covers both steps.
  const auto& bytes = std::get<QByteArray>(raw);
  json::ParseResult parsed = json::parse(bytes);
  if (!parsed.ok()) return bytes;
  return std::move(parsed.value);
}

}  // namespace kw::exchange_shared
