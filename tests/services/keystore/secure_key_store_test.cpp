#include "services/keystore/keychain_secure_key_store.h"

#include "common/utils/app_support_paths.h"
#include "services/keystore/qt_keychain_backend.h"
#include "services/keystore/secret_fallback_file.h"
#include "services/keystore/secure_key_store.h"
#include "foundation/damaged_file_error.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "services/transport/http_test_support.h"
#include "support/await_sync.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

#include <sys/stat.h>

namespace kw {
namespace {

using Status = SecureStoreRead::Status;
using test::awaitSync;

// A keyring that holds entries, or fails, or is not there at all.
class ScriptedKeyring : public KeyringBackend {
 public:
  enum class Mode { answers, fails, absent };

  QCoro::Task<KeyringAnswer> read(QString entry) override {
    if (auto down = unavailable()) co_return *down;
    auto it = entries.find(entry);
    co_return it == entries.end() ? KeyringAnswer::notFound() : KeyringAnswer::found(it->second);
  }
  QCoro::Task<KeyringAnswer> write(QString entry, QString value) override {
    if (auto down = unavailable()) co_return *down;
    entries[entry] = value;
    co_return KeyringAnswer::done();
  }
  QCoro::Task<KeyringAnswer> remove(QString entry) override {
    if (auto down = unavailable()) co_return *down;
    entries.erase(entry);
    co_return KeyringAnswer::done();
  }

  Mode mode = Mode::answers;
  std::map<QString, QString> entries;

 private:
  std::optional<KeyringAnswer> unavailable() const {
    if (mode == Mode::fails) return KeyringAnswer::failed(QStringLiteral("the keyring failed: locked"));
    if (mode == Mode::absent) return KeyringAnswer::absent(QStringLiteral("no keyring answers"));
    return std::nullopt;
  }
};

mode_t modeOf(const QString& path) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

class SecureKeyStoreTest : public ::testing::Test {
 protected:
  QString fallbackPath() const { return dir.path() + QStringLiteral("/config/com.kwelt.desktop/secrets.json"); }
  std::shared_ptr<KeychainSecureKeyStore> store(bool fallbackAllowed) {
    std::optional<QString> fallback;
    if (fallbackAllowed) fallback = fallbackPath();
    return std::make_shared<KeychainSecureKeyStore>(keyring, fallback);
  }
  void writeFile(const QByteArray& text) {
    QDir().mkpath(QFileInfo(fallbackPath()).absolutePath());
    QFile file(fallbackPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }
  SecureStoreRead read(KeychainSecureKeyStore& s, const char* entry) {
    return awaitSync(s.read(QString::fromLatin1(entry)));
  }

  QTemporaryDir dir;
  std::shared_ptr<ScriptedKeyring> keyring = std::make_shared<ScriptedKeyring>();
  CapturedDiagnostics diagnostics;
};

TEST_F(SecureKeyStoreTest, NotFoundOnlyWhenNeitherTheKeyringNorTheFileCanHoldTheEntry) {
  using Mode = ScriptedKeyring::Mode;
  enum class File { notAllowed, none, holds, broken };
  struct Case {
    const char* name;
    Mode keyring;
    bool keyringHolds;
    File file;
    Status expected;
    const char* value;
  };
  const Case cases[] = {
      {"keyring holds it", Mode::answers, true, File::notAllowed, Status::found, "from-keyring"},
      {"keyring holds it, file too", Mode::answers, true, File::holds, Status::found, "from-keyring"},
      {"keyring says none, no fallback", Mode::answers, false, File::notAllowed, Status::notFound, ""},
      {"keyring fails, no fallback", Mode::fails, false, File::notAllowed, Status::failed, ""},
      {"no keyring, no fallback", Mode::absent, false, File::notAllowed, Status::failed, ""},
      {"keyring says none, no file", Mode::answers, false, File::none, Status::notFound, ""},
      {"no keyring, no file", Mode::absent, false, File::none, Status::notFound, ""},
      {"keyring fails, no file", Mode::fails, false, File::none, Status::failed, ""},
      {"no keyring, file holds it", Mode::absent, false, File::holds, Status::found, "from-file"},
      {"keyring fails, file holds it", Mode::fails, false, File::holds, Status::found, "from-file"},
      {"keyring says none, broken file", Mode::answers, false, File::broken, Status::failed, ""},
      {"no keyring, broken file", Mode::absent, false, File::broken, Status::failed, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(fallbackPath());
    keyring->entries.clear();
    keyring->mode = c.keyring;
    if (c.keyringHolds) keyring->entries[QStringLiteral("master")] = QStringLiteral("from-keyring");
    if (c.file == File::holds) writeFile(R"({"master":"from-file"})");
    if (c.file == File::broken) writeFile("{\"master\":");
    auto s = store(c.file != File::notAllowed);
    const SecureStoreRead r = read(*s, "master");
    EXPECT_EQ(r.status, c.expected);
    EXPECT_EQ(r.value, QString::fromLatin1(c.value));
    if (r.status == Status::failed) {
      EXPECT_FALSE(r.error.isEmpty());
    }
    // Only the file can be damaged; a keyring that cannot answer names none.
    EXPECT_EQ(r.damagedFile, c.file == File::broken ? fallbackPath() : QString());
  }
}

TEST_F(SecureKeyStoreTest, AFailedReadThrowsAnErrorOfItsKind) {
  const QString file = fallbackPath();
  try {
    SecureStoreRead::failed(QStringLiteral("no keyring answers")).throwFailure(QStringLiteral("[key] "));
    ADD_FAILURE() << "nothing thrown";
  } catch (const SecureStoreUnavailableError& e) {
    EXPECT_EQ(e.text(), QStringLiteral("[key] no keyring answers"));
  }
  try {
    SecureStoreRead::failed(QStringLiteral("cannot be parsed"), file).throwFailure();
    ADD_FAILURE() << "nothing thrown";
  } catch (const DamagedFileError& e) {
    EXPECT_EQ(e.path(), file);
    EXPECT_EQ(e.text(), QStringLiteral("cannot be parsed"));
  }
}

TEST_F(SecureKeyStoreTest, AnEntryKeptInTheFileMovesIntoTheKeyringOnceItAnswers) {
  keyring->mode = ScriptedKeyring::Mode::absent;
  auto s = store(true);
  awaitSync(s->write(QStringLiteral("master"), QStringLiteral("k-1")));
  ASSERT_TRUE(QFile::exists(fallbackPath()));
  EXPECT_EQ(modeOf(fallbackPath()), 0600u);
  EXPECT_EQ(modeOf(QFileInfo(fallbackPath()).absolutePath()), 0700u);
  EXPECT_EQ(read(*s, "master").value, QStringLiteral("k-1"));

  keyring->mode = ScriptedKeyring::Mode::answers;
  const SecureStoreRead r = read(*s, "master");
  EXPECT_EQ(r.status, Status::found);
  EXPECT_EQ(keyring->entries[QStringLiteral("master")], QStringLiteral("k-1"));
  EXPECT_EQ(SecretFallbackFile(fallbackPath()).read(QStringLiteral("master")).status, Status::notFound);
  // From now on the keyring alone answers.
  keyring->mode = ScriptedKeyring::Mode::absent;
  EXPECT_EQ(read(*s, "master").status, Status::notFound);
}

TEST_F(SecureKeyStoreTest, WritesAndRemovalsReachTheFileOnlyWhereNoKeyringAnswers) {
  // A keyring that is there but fails is not bypassed, fallback or not.
  keyring->mode = ScriptedKeyring::Mode::fails;
  for (bool allowed : {false, true}) {
    auto s = store(allowed);
    EXPECT_THROW(awaitSync(s->write(QStringLiteral("t"), QStringLiteral("v"))), SecureStoreUnavailableError);
    EXPECT_THROW(awaitSync(s->remove(QStringLiteral("t"))), SecureStoreUnavailableError);
  }
  EXPECT_FALSE(QFile::exists(fallbackPath()));

  keyring->mode = ScriptedKeyring::Mode::absent;
  EXPECT_THROW(awaitSync(store(false)->write(QStringLiteral("t"), QStringLiteral("v"))), SecureStoreUnavailableError);
  EXPECT_THROW(awaitSync(store(false)->remove(QStringLiteral("t"))), SecureStoreUnavailableError);
  auto s = store(true);
  awaitSync(s->write(QStringLiteral("t"), QStringLiteral("v")));
  awaitSync(s->write(QStringLiteral("u"), QStringLiteral("w")));
  awaitSync(s->remove(QStringLiteral("t")));
  EXPECT_EQ(read(*s, "t").status, Status::notFound);
  EXPECT_EQ(read(*s, "u").value, QStringLiteral("w"));

  // A keyring write drops an older copy from the file, so it cannot come back.
  keyring->mode = ScriptedKeyring::Mode::answers;
  awaitSync(s->write(QStringLiteral("u"), QStringLiteral("w2")));
  keyring->mode = ScriptedKeyring::Mode::absent;
  EXPECT_EQ(read(*s, "u").status, Status::notFound);
}

TEST_F(SecureKeyStoreTest, WarnsOnceWhenTheFileStandsInAndNeverPrintsAValue) {
  keyring->mode = ScriptedKeyring::Mode::absent;
  auto s = store(true);
  awaitSync(s->write(QStringLiteral("master"), QStringLiteral("very-secret-value")));
  read(*s, "master");
  read(*s, "other");
  EXPECT_EQ(diagnostics.count(QStringLiteral("[secure-store][fallback]")), 1);
  EXPECT_FALSE(diagnostics.joined().contains(QStringLiteral("very-secret-value")));
}

TEST_F(SecureKeyStoreTest, RefusesAFallbackFolderOrFileThatIsASymlink) {
  const QString elsewhere = dir.path() + QStringLiteral("/elsewhere");
  QDir().mkpath(elsewhere);
  QDir().mkpath(dir.path() + QStringLiteral("/config"));
  ASSERT_TRUE(QFile::link(elsewhere, QFileInfo(fallbackPath()).absolutePath()));
  keyring->mode = ScriptedKeyring::Mode::absent;
  auto s = store(true);
  const QString folder = QFileInfo(fallbackPath()).absolutePath();
  try {
    awaitSync(s->write(QStringLiteral("t"), QStringLiteral("v")));
    ADD_FAILURE() << "the write went through a symlinked folder";
  } catch (const DamagedFileError& e) {
    EXPECT_EQ(e.path(), folder);  // the folder is what must be moved aside
  }
  EXPECT_EQ(read(*s, "t").status, Status::failed);
  EXPECT_EQ(read(*s, "t").damagedFile, folder);
  EXPECT_TRUE(QDir(elsewhere).isEmpty());

  QFile::remove(QFileInfo(fallbackPath()).absolutePath());
  QDir().mkpath(QFileInfo(fallbackPath()).absolutePath());
  QFile target(elsewhere + QStringLiteral("/target.json"));
  ASSERT_TRUE(target.open(QIODevice::WriteOnly));
  target.write("{}");
  target.close();
  ASSERT_TRUE(QFile::link(target.fileName(), fallbackPath()));
  EXPECT_EQ(read(*s, "t").status, Status::failed);
  EXPECT_EQ(read(*s, "t").damagedFile, fallbackPath());
  EXPECT_THROW(awaitSync(s->write(QStringLiteral("t"), QStringLiteral("v"))), DamagedFileError);
}

TEST_F(SecureKeyStoreTest, TheFallbackFileLiesInTheConfigFolderOutsideTheSupportFolder) {
  {
    test::ScopedEnv env{{"XDG_CONFIG_HOME", QFile::encodeName(dir.path() + QStringLiteral("/cfg"))}};
    EXPECT_EQ(SecretFallbackFile::defaultPath(), dir.path() + QStringLiteral("/cfg/com.kwelt.desktop/secrets.json"));
  }
  test::ScopedEnv env{{"XDG_CONFIG_HOME", {}}, {"HOME", QFile::encodeName(dir.path())}};
  EXPECT_EQ(SecretFallbackFile::defaultPath(), dir.path() + QStringLiteral("/.config/com.kwelt.desktop/secrets.json"));
  EXPECT_FALSE(SecretFallbackFile::defaultPath().startsWith(AppSupportPaths::supportDirectory() + u'/'));
}

TEST_F(SecureKeyStoreTest, TheProcessStoreStandsInWhenNothingIsInstalled) {
  installSecureKeyStore(nullptr);
  const auto process = secureKeyStore();
  ASSERT_NE(process, nullptr);
  EXPECT_EQ(secureKeyStore(), process);
  auto memory = std::make_shared<KeychainSecureKeyStore>(keyring, std::nullopt);
  installSecureKeyStore(memory);
  EXPECT_EQ(secureKeyStore(), memory);
  installSecureKeyStore(nullptr);
  EXPECT_EQ(secureKeyStore(), process);
}

TEST_F(SecureKeyStoreTest, WithoutAKeyringOnThisMachineTheRealKeyringFailsRatherThanSayingNotFound) {
  if (awaitSync(QtKeychainBackend::keyringServiceOnSessionBus())) GTEST_SKIP() << "a keyring runs here";
  KeychainSecureKeyStore real(std::make_shared<QtKeychainBackend>(QStringLiteral("com.kwelt.desktop.tests")),
                              std::nullopt);
  const SecureStoreRead r = awaitSync(real.read(QStringLiteral("jov_view_master_key_v1")));
  EXPECT_EQ(r.status, Status::failed);
  EXPECT_TRUE(r.damagedFile.isEmpty());
  EXPECT_THROW(awaitSync(real.write(QStringLiteral("probe"), QStringLiteral("v"))), SecureStoreUnavailableError);
}

}  // namespace
}  // namespace kw
