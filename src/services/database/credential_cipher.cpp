#include "services/database/credential_cipher.h"

#include "foundation/errors.h"

#include <QStringDecoder>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace kw {
namespace {

constexpr int kKeyBytes = 32;
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;

struct CipherContext {
  CipherContext() : ctx(EVP_CIPHER_CTX_new()) {
    if (!ctx) throw Error(QStringLiteral("[cipher] no cipher context"));
  }
  ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
  CipherContext(const CipherContext&) = delete;
  CipherContext& operator=(const CipherContext&) = delete;
  EVP_CIPHER_CTX* ctx;
};

// Wipes a buffer that held plain text or key bytes when it goes away.
struct Wiped {
  QByteArray bytes;
  ~Wiped() {
    if (!bytes.isEmpty()) OPENSSL_cleanse(bytes.data(), static_cast<size_t>(bytes.size()));
  }
};

const unsigned char* u(const QByteArray& b) { return reinterpret_cast<const unsigned char*>(b.constData()); }
unsigned char* u(QByteArray& b) { return reinterpret_cast<unsigned char*>(b.data()); }

void checkKey(const QByteArray& key) {
  if (key.size() != kKeyBytes) throw Error(QStringLiteral("[cipher] the master key is not 32 bytes long"));
}

QByteArray decodeBase64(const QString& text, const char* what) {
  auto decoded = QByteArray::fromBase64Encoding(text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) throw Error(QStringLiteral("[cipher] the stored ") + QLatin1String(what) + QStringLiteral(" is not base64"));
  return *decoded;
}

void fail(const char* step) { throw Error(QStringLiteral("[cipher] ") + QLatin1String(step) + QStringLiteral(" failed")); }

}  // namespace

QByteArray CredentialCipher::randomBytes(int count) {
  QByteArray out(count, '\0');
  if (RAND_bytes(u(out), count) != 1) fail("drawing random bytes");
  return out;
}

EncryptedCredential CredentialCipher::seal(const QByteArray& key, const SecretText& plain) {
  if (plain.isEmpty()) return {};
  checkKey(key);
  Wiped input{plain.reveal().toUtf8()};
  const QByteArray nonce = randomBytes(kNonceBytes);
  CipherContext c;
  if (EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
      EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, u(key), u(nonce)) != 1) {
    fail("encryption setup");
  }
  QByteArray out(input.bytes.size() + kTagBytes, '\0');
  int len = 0;
  if (EVP_EncryptUpdate(c.ctx, u(out), &len, u(input.bytes), static_cast<int>(input.bytes.size())) != 1) {
    fail("encryption");
  }
  int tail = 0;
  if (EVP_EncryptFinal_ex(c.ctx, u(out) + len, &tail) != 1) fail("encryption");
  out.resize(len + tail);
  QByteArray tag(kTagBytes, '\0');
  if (EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagBytes, tag.data()) != 1) fail("reading the tag");
  return {QString::fromLatin1(out.toBase64()), QString::fromLatin1(nonce.toBase64()),
          QString::fromLatin1(tag.toBase64())};
}

SecretText CredentialCipher::open(const QByteArray& key, const QString& cipher, const QString& mac,
                                  const QString& nonce) {
  checkKey(key);
  const QByteArray data = decodeBase64(cipher, "cipher text");
  const QByteArray iv = decodeBase64(nonce, "nonce");
  QByteArray tag = decodeBase64(mac, "tag");
  if (iv.isEmpty()) throw Error(QStringLiteral("[cipher] the stored nonce is empty"));
  if (tag.size() != kTagBytes) throw Error(QStringLiteral("[cipher] the stored tag is not 16 bytes long"));
  CipherContext c;
  if (EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(iv.size()), nullptr) != 1 ||
      EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, u(key), u(iv)) != 1) {
    fail("decryption setup");
  }
  Wiped out{QByteArray(data.size() + kTagBytes, '\0')};
  int len = 0;
  if (EVP_DecryptUpdate(c.ctx, u(out.bytes), &len, u(data), static_cast<int>(data.size())) != 1) fail("decryption");
  if (EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1) fail("setting the tag");
  int tail = 0;
  if (EVP_DecryptFinal_ex(c.ctx, u(out.bytes) + len, &tail) != 1) {
    throw Error(QStringLiteral("[cipher] the credential does not match its tag or key"));
  }
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(QByteArrayView(out.bytes.constData(), len + tail));
  if (utf8.hasError()) throw Error(QStringLiteral("[cipher] the credential is not UTF-8 text"));
  return SecretText(std::move(text));
}

QCoro::Task<EncryptedCredential> CredentialCipher::encryptCredential(SecretText plain) {
  if (plain.isEmpty()) co_return EncryptedCredential{};
  auto keyTask = keys_->masterKey();
  QByteArray bytes = co_await std::move(keyTask);
  Wiped key{std::move(bytes)};
  co_return seal(key.bytes, plain);
}

QCoro::Task<SecretText> CredentialCipher::decryptApiKey(QString cipher, QString mac, QString nonce) {
  auto keyTask = keys_->masterKey();
  QByteArray bytes = co_await std::move(keyTask);
  Wiped key{std::move(bytes)};
  co_return open(key.bytes, cipher, mac, nonce);
}

QCoro::Task<SecretText> CredentialCipher::decryptApiPassphrase(QString cipher, QString mac, QString nonce) {
  if (cipher.isEmpty() || mac.isEmpty() || nonce.isEmpty()) co_return SecretText();
  auto task = decryptApiKey(std::move(cipher), std::move(mac), std::move(nonce));
  co_return co_await std::move(task);
}

QCoro::Task<QByteArray> StoredMasterKey::masterKey() {
  auto turn = co_await turns_.acquire();
  auto readTask = store_->read(kEntry);
  const SecureStoreRead read = co_await std::move(readTask);
  if (read.status == SecureStoreRead::Status::failed) {
    read.throwFailure(QStringLiteral("[account][master-key] the secure key store cannot be read: "));
  }
  if (read.status == SecureStoreRead::Status::found && !read.value.trimmed().isEmpty()) {
    const QByteArray key = decodeBase64(read.value, "master key");
    // A readable entry is never replaced: a damaged one is an error.
    checkKey(key);
    co_return key;
  }
  const QByteArray key = CredentialCipher::randomBytes(kKeyBytes);
  auto writeTask = store_->write(kEntry, QString::fromLatin1(key.toBase64()));
  co_await std::move(writeTask);
  co_return key;
}

}  // namespace kw
