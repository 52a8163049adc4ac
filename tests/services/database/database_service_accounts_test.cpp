/*
 * Runs the account and symbol operations of the database service against a real SQLite file and
 * checks results, table contents, log lines and the bytes on disk. Account tests write through the
 * service's cipher and then compare two views: the decrypted accounts the service returns and the
 * raw rows. Symbol tests replace the rows of one platform, type and mode group and use the
 * connection's change count to tell real writes from skipped ones. Lock tests add a second
 * connection and a manual clock to step through the retries.
 */
#include "services/database/database_service.h"

#include "foundation/diagnostics.h"
#include "foundation/scheduler.h"
#include "services/database/database_test_support.h"
#include "support/loopback.h"

#include <QFile>

#include <gtest/gtest.h>

namespace kw {
namespace {

using db::Field;
using db::SymbolsCompanion;
using test::awaitSync;
using test::pumpUntil;

// Supplies a constant 32-byte key, so ciphers made with the same fill character can read each
// other's rows and others cannot.
class FixedKey : public MasterKeySource {
 public:
  explicit FixedKey(char fill) : key_(32, fill) {}
  QCoro::Task<QByteArray> masterKey() override { co_return QByteArray(key_); }

 private:
  QByteArray key_;
};

std::shared_ptr<CredentialCipher> cipherWithKey(char fill) {
  return std::make_shared<CredentialCipher>(std::make_shared<FixedKey>(fill));
}

SecretText secret(const char* text) { return SecretText(QString::fromLatin1(text)); }

// Starts the service with a cipher under key 'k'. Tests exchange that cipher for one with another
// key, or for none, to provoke decryption and encryption failures.
class AccountOperationsTest : public test::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    start();
    service->setCredentialCipher(cipherWithKey('k'));
  }
  // The passphrase comes before the secret, both here and in upsertApiAccount. All three are plain
  // strings here, so swapped arguments would still compile.
  void save(const char* platform, const char* name, const char* key, const char* passphrase, const char* sec) {
    awaitSync(service->upsertApiAccount(secret(key), secret(passphrase), secret(sec), QString::fromLatin1(name),
                                        QString::fromLatin1(platform)));
  }
  std::vector<db::ApiAccount> read() { return awaitSync(service->getApiAccounts()); }
  // Reads the table directly, past the decryption in getApiAccounts, so tests see what is really
  // stored. Ordering by id makes the index follow the order of insertion.
  std::vector<db::ApiAccount> raw() {
    return awaitSync(service->database().select(service->database().apiAccounts(), QString(), {},
                                                QStringLiteral("ORDER BY id")));
  }
  // Everything SQLite has on disk for the database, log included.
  QByteArray fileBytes() {
    QByteArray all;
    for (const QString& path : {dbPath(), dbPath() + QStringLiteral("-wal")}) {
      QFile f(path);
      // A log file need not exist at this moment; a path that does not open adds no bytes.
      if (f.open(QIODevice::ReadOnly)) all += f.readAll();
    }
    return all;
  }
};

TEST_F(AccountOperationsTest, AccountsRoundTripThroughTheCipherAndTheTableHoldsOnlyCipherText) {
  // Capturing starts before the first save, so the search for plain text further down covers the
  // log output of writing as well as reading.
  CapturedDiagnostics out;
  save("OKX", "main", "AK-7f3e91", "PP-55aa21", "SK-c0ffee42");
  save("Binance", "spot", "AK-binance-1", "", "SK-binance-2");

  const auto rows = raw();
  ASSERT_EQ(rows.size(), 2u);
  for (const db::ApiAccount& r : rows) {
    EXPECT_TRUE(r.apiKey.isEmpty() && r.apiSecret.isEmpty() && r.apiPassphrase.isEmpty());
    EXPECT_FALSE(r.apiKeyCipher.isEmpty() || r.apiKeyNonce.isEmpty() || r.apiKeyMac.isEmpty());
    EXPECT_FALSE(r.apiSecretCipher.isEmpty() || r.apiSecretNonce.isEmpty() || r.apiSecretMac.isEmpty());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.isDefault, 1);
    // The joined text is empty only if both fields are, so one comparison covers the two.
    EXPECT_EQ(r.lastCheckedAt + r.message, QString());
  }
  EXPECT_FALSE(rows[0].apiPassphraseCipher.isEmpty());
  // An empty passphrase is stored as three empty texts, not as the encryption of an empty value.
  EXPECT_EQ(rows[1].apiPassphraseCipher + rows[1].apiPassphraseNonce + rows[1].apiPassphraseMac, QString());

  const auto accounts = read();
  ASSERT_EQ(accounts.size(), 2u);
  EXPECT_EQ(accounts[0].apiKey.reveal(), QStringLiteral("AK-7f3e91"));
  EXPECT_EQ(accounts[0].apiSecret.reveal(), QStringLiteral("SK-c0ffee42"));
  EXPECT_EQ(accounts[0].apiPassphrase.reveal(), QStringLiteral("PP-55aa21"));
  EXPECT_EQ(accounts[1].apiKey.reveal(), QStringLiteral("AK-binance-1"));
  EXPECT_TRUE(accounts[1].apiPassphrase.isEmpty());

  // The checkpoint copies the logged pages into the main file, so the search sees the rows in
  // their final place too.
  exec("PRAGMA wal_checkpoint(FULL);");
  const QByteArray disk = fileBytes();
  for (const char* plain : {"AK-7f3e91", "SK-c0ffee42", "PP-55aa21", "SK-binance-2"}) {
    EXPECT_FALSE(disk.contains(plain)) << plain;
    EXPECT_FALSE(out.joined().contains(QLatin1String(plain))) << plain;
  }
}

TEST_F(AccountOperationsTest, ALegacyPlainRowIsHandedOutAndRewrittenEncryptedLeavingNoPlainTextOnDisk) {
  // Filled plain columns with empty cipher columns make this a legacy row. The blanks around the
  // key are deliberate: the value handed out is expected without them.
  exec("INSERT INTO api_accounts (platform, name, api_key, api_secret, api_passphrase, api_key_cipher, "
       "api_key_nonce, api_key_mac, api_secret_cipher, api_secret_nonce, api_secret_mac) VALUES ('Bitget', 'old', "
       "' LEGACY-KEY-9d2c ', 'LEGACY-SECRET-4b7e', 'LEGACY-PASS-1a8f', '', '', '', '', '', '')");
  exec("PRAGMA wal_checkpoint(FULL);");
  ASSERT_TRUE(fileBytes().contains("LEGACY-SECRET-4b7e"));  // the fixture really is on disk
  CapturedDiagnostics out;

  const auto first = read();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].apiKey.reveal(), QStringLiteral("LEGACY-KEY-9d2c"));
  EXPECT_EQ(first[0].apiSecret.reveal(), QStringLiteral("LEGACY-SECRET-4b7e"));
  EXPECT_EQ(first[0].apiPassphrase.reveal(), QStringLiteral("LEGACY-PASS-1a8f"));
  EXPECT_EQ(out.count(QStringLiteral("[account][legacy-migrated] id=1 platform=Bitget name=old")), 1)
      << out.joined().toStdString();

  // The first read did more than return the values: it also rewrote the row, so the plain columns
  // are now empty and the cipher columns filled.
  const db::ApiAccount stored = raw().at(0);
  EXPECT_TRUE(stored.apiKey.isEmpty() && stored.apiSecret.isEmpty() && stored.apiPassphrase.isEmpty());
  EXPECT_FALSE(stored.apiKeyCipher.isEmpty() || stored.apiSecretMac.isEmpty() || stored.apiPassphraseNonce.isEmpty());

  // This read has to decrypt, since no plain text is left in the row. The migration line must
  // still be counted once, which shows that the row is not rewritten again.
  const auto second = read();
  EXPECT_EQ(second[0].apiKey, first[0].apiKey);
  EXPECT_EQ(second[0].apiSecret, first[0].apiSecret);
  EXPECT_EQ(second[0].apiPassphrase, first[0].apiPassphrase);
  EXPECT_EQ(out.count(QStringLiteral("legacy-migrated")), 1);

  // An SQLite update can leave old bytes in freed page space and in the log. The test runs no
  // checkpoint after the migration, so the plain text must already be gone from both files when
  // the reads return.
  const QByteArray disk = fileBytes();
  for (const char* plain : {"LEGACY-KEY-9d2c", "LEGACY-SECRET-4b7e", "LEGACY-PASS-1a8f"}) {
    EXPECT_FALSE(disk.contains(plain)) << plain;
    EXPECT_FALSE(out.joined().contains(QLatin1String(plain))) << plain;
  }
}

TEST_F(AccountOperationsTest, ALegacyRowThatCannotBeRewrittenKeepsItsPlainValuesForNow) {
  exec("INSERT INTO api_accounts (platform, name, api_key, api_secret, api_key_cipher, api_key_nonce, api_key_mac, "
       "api_secret_cipher, api_secret_nonce, api_secret_mac) VALUES ('OKX', 'old', 'LK', 'LS', '', '', '', '', '', "
       "'')");
  // Without a cipher the rewrite cannot encrypt. The read still has to deliver the plain values
  // and leave the columns alone, because clearing them would lose the only copy.
  service->setCredentialCipher(nullptr);
  CapturedDiagnostics out;
  const auto rows = read();
  EXPECT_EQ(rows.at(0).apiKey.reveal(), QStringLiteral("LK"));
  EXPECT_EQ(out.count(QStringLiteral("[account][legacy-migrate-failed] id=1 platform=OKX name=old error=")), 1)
      << out.joined().toStdString();
  EXPECT_EQ(text("SELECT api_key FROM api_accounts"), QStringLiteral("LK"));
}

TEST_F(AccountOperationsTest, ARowEncryptedUnderAnotherKeyReadsAsEmptyCredentials) {
  save("OKX", "main", "AK-1", "PP-1", "SK-1");
  // The row was written under 'k' and is now read under 'o'. One unreadable account must not make
  // the whole list fail: the row comes back with its name, empty credentials and a log line.
  service->setCredentialCipher(cipherWithKey('o'));
  CapturedDiagnostics out;
  const auto rows = read();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0].apiKey.isEmpty() && rows[0].apiSecret.isEmpty() && rows[0].apiPassphrase.isEmpty());
  EXPECT_EQ(rows[0].name, QStringLiteral("main"));
  EXPECT_EQ(out.count(QStringLiteral("[account][decrypt-failed] id=1 platform=OKX name=main error=")), 1)
      << out.joined().toStdString();
}

TEST_F(AccountOperationsTest, ARowWithoutCredentialsReadsAsEmpty) {
  // This row is neither form in full: it has a plain key without a secret, and a cipher and nonce
  // without a MAC. It reads as empty, and the plain key stays in the table instead of being
  // migrated or cleared.
  exec("INSERT INTO api_accounts (platform, name, api_key, api_key_cipher, api_key_nonce, api_key_mac, "
       "api_secret_cipher, api_secret_nonce, api_secret_mac) VALUES ('OKX', 'half', 'only-key', 'c', 'n', '', '', "
       "'', '')");
  const auto rows = read();
  EXPECT_TRUE(rows.at(0).apiKey.isEmpty());
  EXPECT_EQ(text("SELECT api_key FROM api_accounts"), QStringLiteral("only-key"));
}

TEST_F(AccountOperationsTest, AFailedEncryptionWritesNothing) {
  service->setCredentialCipher(nullptr);
  // Encryption has to succeed before the insert, so a failure leaves no row behind, not even one
  // with empty credentials.
  EXPECT_THROW(save("OKX", "main", "AK", "", "SK"), Error);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM api_accounts"), 0);
}

TEST_F(AccountOperationsTest, SavingARepeatedPlatformAndNameFailsAndKeepsTheStoredRow) {
  save("OKX", "main", "AK-1", "", "SK-1");
  // A second save with the same platform and name does not overwrite: the database rejects it and
  // the exception reaches the caller. Changing credentials goes through
  // updateApiAccountCredentials.
  EXPECT_THROW(save("OKX", "main", "AK-2", "", "SK-2"), SQLite::Exception);
  EXPECT_EQ(read().at(0).apiKey.reveal(), QStringLiteral("AK-1"));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM api_accounts"), 1);
}

TEST_F(AccountOperationsTest, RewrittenCredentialsReadBackAndClearThePlainColumns) {
  save("OKX", "main", "AK-1", "", "SK-1");
  // Plain values are planted beside the cipher text to prove that the update clears those columns
  // instead of only filling the encrypted ones.
  exec("UPDATE api_accounts SET api_key = 'stale', api_secret = 'stale'");
  // The last argument is the row id, which is 1 for the first account in a fresh table.
  awaitSync(service->updateApiAccountCredentials(secret("AK-2"), secret("PP-2"), secret("SK-2"), 1));
  EXPECT_EQ(text("SELECT api_key || api_secret || api_passphrase FROM api_accounts"), QString());
  const auto rows = read();
  EXPECT_EQ(rows.at(0).apiKey.reveal(), QStringLiteral("AK-2"));
  EXPECT_EQ(rows.at(0).apiSecret.reveal(), QStringLiteral("SK-2"));
  EXPECT_EQ(rows.at(0).apiPassphrase.reveal(), QStringLiteral("PP-2"));
}

TEST_F(AccountOperationsTest, SwitchingTheLoggedInAccountMarksExactlyThatOne) {
  // The clock is set in milliseconds while updated_at holds seconds, so 1'710'000'000'000 appears
  // below as 1710000000.
  ScopedManualTime time(1'710'000'000'000);
  save("OKX", "main", "AK", "", "SK");
  save("OKX", "second", "AK", "", "SK");
  save("Binance", "main", "AK", "", "SK");
  // New accounts start with status and default flag at 1. Setting updated_at to 1 makes it visible
  // which rows get a new time.
  exec("UPDATE api_accounts SET updated_at = 1");

  awaitSync(service->switchLoggedInApiAccount(QStringLiteral("main"), QStringLiteral("Binance")));
  // Each entry reads platform/name=status, default flag:updated_at. The two rows that lose their
  // flags keep the time 1; only the chosen row gets the current one.
  EXPECT_EQ(text("SELECT group_concat(platform || '/' || name || '=' || status || is_default || ':' || updated_at, "
                 "' ') FROM (SELECT * FROM api_accounts ORDER BY id)"),
            QStringLiteral("OKX/main=00:1 OKX/second=00:1 Binance/main=11:1710000000"));

  // A name that matches no account still clears the flags everywhere, so all three rows end at 0
  // and nobody is logged in.
  awaitSync(service->switchLoggedInApiAccount(QStringLiteral("nobody"), QStringLiteral("OKX")));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM api_accounts WHERE status = 0 AND is_default = 0"), 3);
}

TEST_F(AccountOperationsTest, VerifyInfoWritesOnlyWhatIsGiven) {
  ScopedManualTime time(1'710'000'000'000);
  save("OKX", "main", "AK", "", "SK");
  exec("UPDATE api_accounts SET updated_at = 1, message = 'old problem'");
  // Taken after the manual update, so it holds the old message and time. Comparing whole rows
  // later catches a change to any compared field that was not meant to change.
  const db::ApiAccount before = raw().at(0);

  // nullopt means "leave as it is": the message and status must survive, and only the check time
  // and updated_at move.
  awaitSync(service->updateApiAccountVerifyInfo(QStringLiteral("2024-03-09T10:00:00"), std::nullopt,
                                                QStringLiteral("main"), QStringLiteral("OKX"), std::nullopt));
  db::ApiAccount expected = before;
  expected.lastCheckedAt = QStringLiteral("2024-03-09T10:00:00");
  expected.updatedAt = QDateTime::fromSecsSinceEpoch(1'710'000'000);
  EXPECT_EQ(raw().at(0), expected);

  // Here both optional values are present. A status of 0 is a value to write and must not be
  // mistaken for a missing one.
  awaitSync(service->updateApiAccountVerifyInfo(QStringLiteral("2024-03-09T11:00:00"), QStringLiteral("no trade"),
                                                QStringLiteral("main"), QStringLiteral("OKX"), qint64(0)));
  const db::ApiAccount after = raw().at(0);
  EXPECT_EQ(after.message, QStringLiteral("no trade"));
  EXPECT_EQ(after.status, 0);
  EXPECT_EQ(after.apiKeyCipher, before.apiKeyCipher);
}

TEST_F(AccountOperationsTest, RenamingAndDeletingFindRowsByPlatformAndName) {
  // Both accounts share the name "main", so an operation that ignored the platform would touch the
  // wrong row.
  save("OKX", "main", "AK", "", "SK");
  save("Binance", "main", "AK", "", "SK");
  awaitSync(service->updateApiAccountName(QStringLiteral("renamed"), QStringLiteral("main"), QStringLiteral("OKX")));
  EXPECT_EQ(text("SELECT group_concat(platform || '/' || name, ' ') FROM (SELECT * FROM api_accounts ORDER BY id)"),
            QStringLiteral("OKX/renamed Binance/main"));
  awaitSync(service->deleteApiAccount(QStringLiteral("main"), QStringLiteral("OKX")));  // matches nothing
  awaitSync(service->deleteApiAccount(QStringLiteral("main"), QStringLiteral("Binance")));
  EXPECT_EQ(text("SELECT group_concat(platform || '/' || name) FROM api_accounts"), QStringLiteral("OKX/renamed"));
}

// ---- Symbol replacement ----------------------------------------------------------

SymbolsCompanion symbolRow(const char* symbol, const char* mode = "USDT", const char* platform = "Binance",
                           const char* type = "Futures") {
  // The field extra stays unset and is stored as null, which rows() prints as "-". The prefix is
  // the first three characters, such as BTC for BTCUSDT.
  SymbolsCompanion c;
  c.platform = QString::fromLatin1(platform);
  c.type = QString::fromLatin1(type);
  c.mode = QString::fromLatin1(mode);
  c.symbol = QString::fromLatin1(symbol);
  c.prefix = QString::fromLatin1(symbol).left(3);
  c.suffix = QStringLiteral("USDT");
  c.pricePlace = qint64(2);
  c.minTrade = 0.001;
  return c;
}

// Needs no cipher, since symbols are stored in the clear. The helpers default to one group, so a
// test names mode, platform or type only where it leaves that group.
class SymbolReplacementTest : public test::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    start();
  }
  // The group to replace is given apart from the rows, which carry their own mode, platform and
  // type. A test that changes one has to change the other to match.
  void replace(std::vector<SymbolsCompanion> rows, const char* mode = "USDT", const char* platform = "Binance",
               const char* type = "Futures") {
    awaitSync(service->replaceSymbols(std::move(rows), QString::fromLatin1(mode), QString::fromLatin1(platform),
                                      QString::fromLatin1(type)));
  }
  QString rows() {
    // The inner ifnull marks a null extra as "-"; the outer one covers an empty table, where
    // group_concat yields null. The subquery sorts by id to keep the text stable.
    return text(
        "SELECT ifnull(group_concat(platform || '/' || type || '/' || mode || '/' || symbol || '/' || ifnull(extra, "
        "'-'), ' '), '') FROM (SELECT * FROM symbols ORDER BY id)");
  }
};

TEST_F(SymbolReplacementTest, ReplacingWithTheSameRowsWritesNothing) {
  replace({symbolRow("BTCUSDT"), symbolRow("ETHUSDT")});
  EXPECT_EQ(rows(), QStringLiteral("Binance/Futures/USDT/BTCUSDT/- Binance/Futures/USDT/ETHUSDT/-"));
  const qint64 changes = totalChanges();
  replace({symbolRow("BTCUSDT"), symbolRow("ETHUSDT")});
  // An equal count rules out deleting and inserting the same rows again, which would have raised
  // it by 4.
  EXPECT_EQ(totalChanges(), changes);
}

TEST_F(SymbolReplacementTest, OnlyCarriedFieldsThatDifferCauseAnUpdate) {
  replace({symbolRow("BTCUSDT"), symbolRow("ETHUSDT")});
  replace({symbolRow("BTCUSDT", "USDT", "OKX")}, "USDT", "OKX");  // the same symbol in another group
  const qint64 changes = totalChanges();

  SymbolsCompanion fewer = symbolRow("BTCUSDT");
  // An absent field means that the caller has no statement about it. It is left out of the
  // comparison, so the stored prefix and price places neither change nor cause a write.
  fewer.prefix = Field<QString>::absent();
  fewer.pricePlace = Field<qint64>::absent();
  replace({fewer, symbolRow("ETHUSDT")});
  EXPECT_EQ(totalChanges(), changes);

  SymbolsCompanion withExtra = symbolRow("BTCUSDT");
  withExtra.extra = QStringLiteral("{\"tick\":\"0.1\"}");
  replace({withExtra, symbolRow("ETHUSDT")});
  // Exactly one more change: the row with the new extra is updated, while its unchanged neighbour
  // and the same symbol in the other group are not written.
  EXPECT_EQ(totalChanges(), changes + 1);
  EXPECT_EQ(rows(), QStringLiteral("Binance/Futures/USDT/BTCUSDT/{\"tick\":\"0.1\"} Binance/Futures/USDT/ETHUSDT/- "
                                   "OKX/Futures/USDT/BTCUSDT/-"));

  // A carried null equals only an absent stored value.
  SymbolsCompanion nulled = withExtra;
  nulled.extra = Field<QString>::null();
  replace({nulled, symbolRow("ETHUSDT")});
  // The carried null replaces the stored text, which is the second change. Repeating it finds null
  // already stored and adds none.
  EXPECT_EQ(totalChanges(), changes + 2);
  replace({nulled, symbolRow("ETHUSDT")});
  EXPECT_EQ(totalChanges(), changes + 2);
}

TEST_F(SymbolReplacementTest, AnEmptyListEmptiesThatGroupAlone) {
  replace({symbolRow("BTCUSDT"), symbolRow("ETHUSDT")});
  replace({symbolRow("BTCUSDT", "USDC")}, "USDC");
  // This row has an empty mode, which shows up as the double slash in the expected text.
  replace({symbolRow("BTCUSDT", "", "Binance", "Spot")}, "", "Binance", "Spot");
  replace({});
  EXPECT_EQ(rows(), QStringLiteral("Binance/Futures/USDC/BTCUSDT/- Binance/Spot//BTCUSDT/-"));
}

TEST_F(SymbolReplacementTest, StaleSymbolsGoAndNewOnesCome) {
  replace({symbolRow("BTCUSDT"), symbolRow("ETHUSDT"), symbolRow("SOLUSDT")});
  // ETHUSDT is in both lists and stays, BTCUSDT and SOLUSDT are missing from the new one and go,
  // and XRPUSDT is added.
  replace({symbolRow("ETHUSDT"), symbolRow("XRPUSDT")});
  EXPECT_EQ(rows(), QStringLiteral("Binance/Futures/USDT/ETHUSDT/- Binance/Futures/USDT/XRPUSDT/-"));
}

TEST_F(SymbolReplacementTest, ReplacementsCalledBackToBackRunInCallOrder) {
  SymbolsCompanion changed = symbolRow("BTCUSDT");
  changed.extra = QStringLiteral("second");
  // Both calls are made before either is awaited. If they could overtake each other, the older
  // list might be stored last.
  auto first = service->replaceSymbols({symbolRow("BTCUSDT"), symbolRow("ETHUSDT")}, QStringLiteral("USDT"),
                                       QStringLiteral("Binance"), QStringLiteral("Futures"));
  auto second = service->replaceSymbols({changed, symbolRow("ETHUSDT")}, QStringLiteral("USDT"),
                                        QStringLiteral("Binance"), QStringLiteral("Futures"));
  awaitSync(std::move(second));
  // Only the second task was awaited, so the first being finished as well shows that the second
  // waited its turn.
  EXPECT_TRUE(first.isReady());
  EXPECT_EQ(rows(), QStringLiteral("Binance/Futures/USDT/BTCUSDT/second Binance/Futures/USDT/ETHUSDT/-"));
}

// Holds the write lock of the file from a second connection.
class WriteLock {
 public:
  explicit WriteLock(const QString& path) : db_(path.toStdString(), SQLite::OPEN_READWRITE) {
    // IMMEDIATE takes the write lock right here. A plain BEGIN would put it off until the first
    // write and lock nothing.
    db_.exec("BEGIN IMMEDIATE");
  }
  // May be called once: a second COMMIT would find no open transaction and throw. If it is not
  // called, closing the connection rolls back.
  void release() { db_.exec("COMMIT"); }

 private:
  SQLite::Database db_;
};

TEST_F(SymbolReplacementTest, ALockedFileIsRetriedAfter300600And900Milliseconds) {
  // The manual clock has to be in place before the replacement starts, so that its waits run on
  // this clock and not in real time.
  ScopedManualTime time;
  exec("PRAGMA busy_timeout = 0;");  // fail at once instead of waiting for the lock
  WriteLock lock(dbPath());
  auto task = service->replaceSymbols({symbolRow("BTCUSDT")}, QStringLiteral("USDT"), QStringLiteral("Binance"),
                                      QStringLiteral("Futures"));
  for (qint64 wait : {300, 600, 900}) {
    // One pending timer means that the attempt has failed on the lock and the service is in its
    // wait. Advancing earlier would pass before that timer exists.
    ASSERT_TRUE(pumpUntil([&] { return time->pendingCount() == 1; })) << wait;
    // Stops one millisecond short, for example at 299 of 300, and the timer must still be pending.
    // The later step of 1 completes the wait, which pins its exact length.
    time->advance(wait - 1);
    test::pumpPending();
    EXPECT_EQ(time->pendingCount(), 1u) << wait;
    EXPECT_FALSE(task.isReady());
    // The lock goes away only during the third wait, so the first three attempts fail and the
    // fourth succeeds.
    if (wait == 900) lock.release();
    time->advance(1);
  }
  ASSERT_TRUE(pumpUntil([&] { return task.isReady(); }));
  EXPECT_EQ(rows(), QStringLiteral("Binance/Futures/USDT/BTCUSDT/-"));
}

TEST_F(SymbolReplacementTest, AFourthLockEndsTheReplacementQuietly) {
  replace({symbolRow("BTCUSDT")});
  ScopedManualTime time;
  exec("PRAGMA busy_timeout = 0;");
  WriteLock lock(dbPath());
  CapturedDiagnostics out;
  auto task = service->replaceSymbols({symbolRow("ETHUSDT")}, QStringLiteral("USDT"), QStringLiteral("Binance"),
                                      QStringLiteral("Futures"));
  // The lock is held throughout, so the fourth attempt, after 300 + 600 + 900 = 1800 ms of
  // waiting, fails too and no further wait follows.
  for (qint64 wait : {300, 600, 900}) {
    ASSERT_TRUE(pumpUntil([&] { return time->pendingCount() == 1; })) << wait;
    time->advance(wait);
  }
  ASSERT_TRUE(pumpUntil([&] { return task.isReady(); }));
  // Giving up does not throw. The caller sees a normal end, and the log line is what reports the
  // failure.
  EXPECT_NO_THROW(awaitSync(std::move(task)));
  EXPECT_EQ(out.count(QStringLiteral("[database][replace-symbols-failed] platform=Binance type=Futures mode=USDT")), 1);
  lock.release();
  EXPECT_EQ(rows(), QStringLiteral("Binance/Futures/USDT/BTCUSDT/-"));
}

TEST_F(SymbolReplacementTest, AnInvalidRowFailsTheWholeReplacementQuietly) {
  replace({symbolRow("BTCUSDT")});
  SymbolsCompanion broken = symbolRow("ETHUSDT");
  broken.mode = Field<QString>::null();
  CapturedDiagnostics out;
  // The valid row comes before the broken one, yet it must not be stored, and the old row must not
  // be removed: the list is applied as a whole or not at all.
  replace({symbolRow("SOLUSDT"), broken});
  EXPECT_EQ(out.count(QStringLiteral("mode: This column is not nullable")), 1);
  EXPECT_EQ(rows(), QStringLiteral("Binance/Futures/USDT/BTCUSDT/-"));
}

}  // namespace
}  // namespace kw
