#pragma once

#include "common/services/database/serial_queue.h"
#include "foundation/value.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace kw {

// One credential at rest: the base64 texts of the AES-256-GCM ciphertext,
// its 12-byte nonce and its 16-byte tag. An empty credential is three empty
// texts.
struct EncryptedCredential {
  QString cipher;
  QString nonce;
  QString mac;

  bool isEmpty() const { return cipher.isEmpty() && nonce.isEmpty() && mac.isEmpty(); }
  bool operator==(const EncryptedCredential&) const = default;
};

// What a read of the secure key store found. A missing entry and a store
// that could not answer are different things: only the first may lead to a
// new key.
struct SecureStoreRead {
  enum class Status { found, notFound, failed };
  Status status = Status::notFound;
  QString value;  // the entry's text when found
  QString error;  // why the store failed, when it did (never the value)

  static SecureStoreRead found(QString value) { return {Status::found, std::move(value), {}}; }
  static SecureStoreRead notFound() { return {Status::notFound, {}, {}}; }
  static SecureStoreRead failed(QString error) { return {Status::failed, {}, std::move(error)}; }
};

// The operating system's secure key store, as the account service provides
// it (keyring, with its fallback file where allowed).
class SecureKeyStore {
 public:
  virtual ~SecureKeyStore() = default;
  virtual QCoro::Task<SecureStoreRead> read(QString entry) = 0;
  // Throws when the entry could not be written.
  virtual QCoro::Task<void> write(QString entry, QString value) = 0;
};

// Where the cipher gets its 32-byte master key, at every use.
class MasterKeySource {
 public:
  virtual ~MasterKeySource() = default;
  // Throws when no key can be had.
  virtual QCoro::Task<QByteArray> masterKey() = 0;
};

// The master key kept in the secure store as the base64 text of 32 random
// bytes. It is read at every use and never held here. A new key is drawn
// only when the store says the entry does not exist (or holds no text);
// a store error reaches the caller instead, so a keyring that is merely
// locked or absent never costs the user the key to the stored accounts.
class StoredMasterKey : public MasterKeySource {
 public:
  static inline const QString kEntry = QStringLiteral("jov_view_master_key_v1");

  explicit StoredMasterKey(std::shared_ptr<SecureKeyStore> store) : store_(std::move(store)) {}
  QCoro::Task<QByteArray> masterKey() override;

 private:
  std::shared_ptr<SecureKeyStore> store_;
  // One use at a time, so a key being created is the key every later use
  // reads.
  db::SerialQueue turns_;
};

// The credential cipher of the account rows: AES-256-GCM under the master
// key, a fresh nonce for every encryption.
class CredentialCipher {
 public:
  explicit CredentialCipher(std::shared_ptr<MasterKeySource> keys) : keys_(std::move(keys)) {}

  QCoro::Task<EncryptedCredential> encryptCredential(SecretText plain);
  // Also used for the API secret. Throws when the key, the texts or the tag
  // do not match.
  QCoro::Task<SecretText> decryptApiKey(QString cipher, QString mac, QString nonce);
  // "" unless all three texts are non-empty; otherwise as decryptApiKey.
  QCoro::Task<SecretText> decryptApiPassphrase(QString cipher, QString mac, QString nonce);

  // The primitives, with an explicit key.
  static EncryptedCredential seal(const QByteArray& key, const SecretText& plain);
  static SecretText open(const QByteArray& key, const QString& cipher, const QString& mac, const QString& nonce);
  static QByteArray randomBytes(int count);

 private:
  std::shared_ptr<MasterKeySource> keys_;
};

}  // namespace kw
