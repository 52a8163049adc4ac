#pragma once

#include "foundation/value.h"
#include "services/database/serial_queue.h"
#include "services/keystore/secure_key_store.h"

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
