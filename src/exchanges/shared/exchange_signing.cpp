#include "exchanges/shared/exchange_signing.h"

#include "common/utils/value_readers.h"

#include <openssl/evp.h>
#include <openssl/crypto.h>

#include <QStringList>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <stdexcept>

namespace kw::exchange_shared {

namespace {
constexpr unsigned int kSha256Bytes = 32;
}  // namespace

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

namespace {

// SHA-256 fetched once: OpenSSL's one-call HMAC looks the algorithm up on
// every call, which costs more than the hashing of an order's payload.
const EVP_MD* sha256() {
  static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return md;
}

// SHA-256 of the parts, on this thread's reused context.
void digestInto(std::initializer_list<QByteArrayView> parts, unsigned char* out) {
  static thread_local const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(),
                                                                                        EVP_MD_CTX_free);
  const EVP_MD* md = sha256();
  bool ok = md && context && EVP_DigestInit_ex2(context.get(), md, nullptr) == 1;
  for (const QByteArrayView part : parts) ok = ok && EVP_DigestUpdate(context.get(), part.data(), size_t(part.size())) == 1;
  unsigned int length = 0;
  if (!ok || EVP_DigestFinal_ex(context.get(), out, &length) != 1 || length != kSha256Bytes)
    throw std::runtime_error("HMAC-SHA256 failed");
}

}  // namespace

// HMAC (RFC 2104) over SHA-256 with its 64-byte block.
QByteArray hmacSha256(const QByteArray& data, const SecretText& secret) {
  constexpr qsizetype kBlock = 64;
  QByteArray key = secret.reveal().toUtf8();
  if (key.size() > kBlock) {
    unsigned char hashed[kSha256Bytes];
    digestInto({key}, hashed);
    key = QByteArray(reinterpret_cast<const char*>(hashed), kSha256Bytes);
  }
  key.resize(kBlock, '\0');
  QByteArray inner(kBlock, '\0');
  QByteArray outer(kBlock, '\0');
  for (qsizetype i = 0; i < kBlock; ++i) {
    inner[i] = char(key[i] ^ 0x36);
    outer[i] = char(key[i] ^ 0x5c);
  }
  unsigned char innerDigest[kSha256Bytes];
  digestInto({inner, data}, innerDigest);
  unsigned char digest[kSha256Bytes];
  digestInto({outer, QByteArrayView(reinterpret_cast<const char*>(innerDigest), kSha256Bytes)}, digest);
  // The padded key is as secret as the key.
  OPENSSL_cleanse(key.data(), size_t(key.size()));
  OPENSSL_cleanse(inner.data(), size_t(inner.size()));
  OPENSSL_cleanse(outer.data(), size_t(outer.size()));
  return QByteArray(reinterpret_cast<const char*>(digest), kSha256Bytes);
}

QString hmacSha256Hex(const QString& text, const SecretText& secret) {
  return QString::fromLatin1(hmacSha256(text.toUtf8(), secret).toHex());
}

}  // namespace kw::exchange_shared
