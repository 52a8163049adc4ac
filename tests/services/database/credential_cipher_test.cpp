/*
 * Checks the encryption of single credentials and the handling of the master key behind it. The
 * cipher tests feed CredentialCipher a constant key, so results depend on the key byte and the
 * stored texts alone. The StoredMasterKey tests put an in-memory store behind the key source and
 * count its writes, because a wrongly written key would make earlier cipher texts unreadable.
 * Asynchronous calls are mostly driven to their end by awaitSync; the last test steps a manual
 * clock instead, to overlap two calls.
 */
#include "services/database/credential_cipher.h"

#include "foundation/errors.h"
#include "foundation/scheduler.h"
#include "support/await_sync.h"
#include "support/loopback.h"
#include "support/memory_secure_key_store.h"

#include <gtest/gtest.h>

#include <map>

namespace kw {
namespace {

using test::awaitSync;

// Hands out the same 32 bytes on every call, so two ciphers built with different fill characters
// stand for two different master keys.
class FixedKey : public MasterKeySource {
 public:
  explicit FixedKey(char fill) : key_(32, fill) {}
  // A copy: QCoro moves from an lvalue handed to co_return.
  QCoro::Task<QByteArray> masterKey() override { co_return QByteArray(key_); }

 private:
  QByteArray key_;
};

using MemoryStore = test::MemorySecureKeyStore;

QByteArray decoded(const QString& base64) { return QByteArray::fromBase64(base64.toLatin1()); }

TEST(CredentialCipher, AnEmptyValueIsThreeEmptyTexts) {
  CredentialCipher cipher(std::make_shared<FixedKey>('k'));
  EXPECT_EQ(awaitSync(cipher.encryptCredential(SecretText())), EncryptedCredential{});
  EXPECT_TRUE(awaitSync(cipher.decryptApiPassphrase({}, {}, {})).isEmpty());
  // With the MAC missing the value counts as absent and gives an empty text, although cipher and
  // nonce are filled. It must not throw.
  EXPECT_TRUE(awaitSync(cipher.decryptApiPassphrase(QStringLiteral("x"), {}, QStringLiteral("y"))).isEmpty());
}

TEST(CredentialCipher, EveryEncryptionHasItsOwnNonceAndBothDecrypt) {
  CredentialCipher cipher(std::make_shared<FixedKey>('k'));
  const SecretText plain(QStringLiteral("api-key-ÄÖ-密钥"));
  const EncryptedCredential a = awaitSync(cipher.encryptCredential(plain));
  const EncryptedCredential b = awaitSync(cipher.encryptCredential(plain));
  EXPECT_NE(a.nonce, b.nonce);
  EXPECT_NE(a.cipher, b.cipher);
  EXPECT_EQ(decoded(a.nonce).size(), 12);
  EXPECT_EQ(decoded(a.mac).size(), 16);
  // The cipher text is as long as the UTF-8 input, without padding: 8 + 4 + 1 + 6 = 19 bytes here,
  // though the text has 13 characters.
  EXPECT_EQ(decoded(a.cipher).size(), plain.reveal().toUtf8().size());
  EXPECT_FALSE(a.cipher.contains(QStringLiteral("api-key")));
  EXPECT_EQ(awaitSync(cipher.decryptApiKey(a.cipher, a.mac, a.nonce)), plain);
  EXPECT_EQ(awaitSync(cipher.decryptApiKey(b.cipher, b.mac, b.nonce)), plain);
  EXPECT_EQ(awaitSync(cipher.decryptApiPassphrase(b.cipher, b.mac, b.nonce)), plain);
}

TEST(CredentialCipher, ADamagedTextOrAnotherKeyFailsTheDecryption) {
  CredentialCipher cipher(std::make_shared<FixedKey>('k'));
  const EncryptedCredential e = awaitSync(cipher.encryptCredential(SecretText(QStringLiteral("secret"))));
  QByteArray tag = decoded(e.mac);
  // Flipping one bit keeps the length, so a plain size check cannot be what rejects the altered
  // tag.
  tag[0] = static_cast<char>(tag[0] ^ 1);
  QByteArray data = decoded(e.cipher);
  data[0] = static_cast<char>(data[0] ^ 1);
  struct Case {
    const char* what;
    QString cipher, mac, nonce;
  };
  // The replaced nonce has the right 12 bytes and must fail by its content, while the 8-byte tag
  // is half the expected 16.
  const Case cases[] = {
      {"altered tag", e.cipher, QString::fromLatin1(tag.toBase64()), e.nonce},
      {"altered cipher text", QString::fromLatin1(data.toBase64()), e.mac, e.nonce},
      {"other nonce", e.cipher, e.mac, QString::fromLatin1(QByteArray(12, 'n').toBase64())},
      {"not base64", QStringLiteral("@@@"), e.mac, e.nonce},
      {"short tag", e.cipher, QString::fromLatin1(QByteArray(8, 't').toBase64()), e.nonce},
  };
  for (const Case& c : cases) {
    EXPECT_THROW(awaitSync(cipher.decryptApiKey(c.cipher, c.mac, c.nonce)), Error) << c.what;
  }
  CredentialCipher other(std::make_shared<FixedKey>('o'));
  EXPECT_THROW(awaitSync(other.decryptApiKey(e.cipher, e.mac, e.nonce)), Error);
}

TEST(StoredMasterKey, AMissingEntryGetsANewKeyWhichLaterUsesRead) {
  auto store = std::make_shared<MemoryStore>();
  StoredMasterKey keys(store);
  const QByteArray first = awaitSync(keys.masterKey());
  EXPECT_EQ(first.size(), 32);
  // The entry name is spelled out instead of using kEntry. Changing the constant would orphan keys
  // already stored, and this line would then fail.
  ASSERT_EQ(store->entries.count(QStringLiteral("jov_view_master_key_v1")), 1u);
  EXPECT_EQ(decoded(store->entries[QStringLiteral("jov_view_master_key_v1")]), first);
  EXPECT_EQ(awaitSync(keys.masterKey()), first);
  EXPECT_EQ(store->writes, 1);

  // A new StoredMasterKey on the same store has no key in memory, so opening its output with the
  // first key proves that it read the entry.
  CredentialCipher cipher(std::make_shared<StoredMasterKey>(store));
  const EncryptedCredential e = awaitSync(cipher.encryptCredential(SecretText(QStringLiteral("v"))));
  EXPECT_EQ(CredentialCipher::open(first, e.cipher, e.mac, e.nonce).reveal(), QStringLiteral("v"));
}

TEST(StoredMasterKey, AnEmptyEntryCountsAsMissing) {
  auto store = std::make_shared<MemoryStore>();
  // Two blanks rather than a zero-length text: an entry of white space must also lead to a new
  // key.
  store->entries[StoredMasterKey::kEntry] = QStringLiteral("  ");
  StoredMasterKey keys(store);
  EXPECT_EQ(awaitSync(keys.masterKey()).size(), 32);
  EXPECT_EQ(store->writes, 1);
}

TEST(StoredMasterKey, AStoreThatCannotAnswerNeverLeadsToANewKey) {
  auto store = std::make_shared<MemoryStore>();
  // A failed read says nothing about whether a key exists. Creating one here could overwrite the
  // key that stored credentials depend on.
  store->failReads = true;
  StoredMasterKey keys(store);
  EXPECT_THROW(awaitSync(keys.masterKey()), SecureStoreUnavailableError);
  EXPECT_EQ(store->writes, 0);

  CredentialCipher cipher(std::make_shared<StoredMasterKey>(store));
  EXPECT_THROW(awaitSync(cipher.encryptCredential(SecretText(QStringLiteral("v")))), Error);
  EXPECT_EQ(store->writes, 0);
}

TEST(StoredMasterKey, ADamagedEntryIsAnErrorAndIsKept) {
  auto store = std::make_shared<MemoryStore>();
  // Valid base64, but 16 bytes instead of 32. Replacing it would destroy whatever could still be
  // recovered, hence the check for zero writes.
  store->entries[StoredMasterKey::kEntry] = QString::fromLatin1(QByteArray(16, 'x').toBase64());
  StoredMasterKey keys(store);
  EXPECT_THROW(awaitSync(keys.masterKey()), Error);
  EXPECT_EQ(store->writes, 0);
}

TEST(StoredMasterKey, AFailedWriteFailsTheUse) {
  auto store = std::make_shared<MemoryStore>();
  store->failWrites = true;
  StoredMasterKey keys(store);
  // Returning the key despite the failed write would let callers encrypt under a key that is gone
  // after a restart.
  EXPECT_THROW(awaitSync(keys.masterKey()), Error);
}

TEST(StoredMasterKey, UsesThatStartWhileTheKeyIsCreatedGetTheSameKey) {
  ScopedManualTime time;
  auto store = std::make_shared<MemoryStore>();
  store->readDelayMs = 10;
  StoredMasterKey keys(store);
  QByteArray a;
  QByteArray b;
  // The coroutines reach their captures through the lambda objects, so both lambdas are named and
  // outlive their tasks.
  auto first = [&]() -> QCoro::Task<void> { a = co_await keys.masterKey(); };
  auto second = [&]() -> QCoro::Task<void> { b = co_await keys.masterKey(); };
  auto ta = first();
  auto tb = second();
  // Both calls start before the delayed read has answered. The second step leaves time for a read
  // that begins only after the first one ends.
  time->advance(10);
  time->advance(10);
  ASSERT_TRUE(ta.isReady());
  ASSERT_TRUE(tb.isReady());
  EXPECT_EQ(a.size(), 32);
  EXPECT_EQ(a, b);
  EXPECT_EQ(store->writes, 1);
}

}  // namespace
}  // namespace kw
