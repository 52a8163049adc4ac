/*
 * Exercises the persistent key-value store against a real file under a temporary home folder. A
 * write changes only the store's memory and marks it pending; flush() puts the map on disk, so the
 * tests compare the file's bytes around that call. The first access loads the file, and after that
 * the store answers from memory. A run-local store takes the same calls but neither loads nor
 * saves the file. The last two tests cover a file that holds no JSON object and a folder that
 * cannot be created, where the old bytes or the pending value must survive.
 */
#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/blueprint_persistent_store.h"
#include "foundation/json_reader.h"
#include "support/scoped_env.h"
#include "support/scoped_locale.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace kw {
namespace {

// Every test runs under a temporary HOME.
class BlueprintPersistentStoreTest : public ::testing::Test {
 protected:
  BlueprintPersistentStoreTest() : home_(std::make_unique<test::ScopedEnv>("HOME", dir_.path().toUtf8())) {}

  QString path() const { return dir_.path() + QStringLiteral("/.zevadov/blueprint/persistent_kv.json"); }
  // An ASSERT in a helper returns from the helper only, so a failed setup marks the test as failed
  // but does not stop it. WriteOnly truncates, so a second call replaces the earlier content.
  void writeFile(const QByteArray& bytes) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path()).absolutePath()));
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  // A missing file and an empty one both give an empty array, so absence has to be checked with
  // QFile::exists().
  QByteArray fileBytes() const {
    QFile file(path());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // These are bare file names; callers put the folder in front before opening or removing one.
  QStringList asideFiles() const {
    return QDir(QFileInfo(path()).absolutePath()).entryList({"persistent_kv.invalid.*.json"}, QDir::Files);
  }

  // Must stay declared before home_, whose initializer reads dir_.path().
  QTemporaryDir dir_;
  std::unique_ptr<test::ScopedEnv> home_;
  // Pins English, since the tests compare message texts.
  test::ScopedLocale locale_{kLocaleEnUs};
};

TEST_F(BlueprintPersistentStoreTest, TheFileLivesInTheHomeFolderElseTheWorkingDirectory) {
  EXPECT_EQ(BlueprintPersistentStore::defaultPath(), path());
  // Whitespace alone counts as no home, the same as an empty value.
  for (const char* home : {"   ", ""}) {
    test::ScopedEnv blank("HOME", QByteArray(home));
    EXPECT_EQ(BlueprintPersistentStore::defaultPath(), QDir::currentPath() + "/blueprint_persistent_kv.json");
  }
}

TEST_F(BlueprintPersistentStoreTest, EntriesAreNamedByBlueprintAndKey) {
  // A null key becomes last_signal, a state without a blueprint id falls under global, and the
  // number 7 turns into text.
  const struct {
    Value state;
    Value key;
    const char* want;
  } cases[] = {
      {Value::object({{runtime::keys::contextBlueprintId, "bp-a"}}), "last_signal", "bp-a::last_signal"},
      {Value::object({{runtime::keys::contextBlueprintId, "bp-b"}}), Value(), "bp-b::last_signal"},
      {Value::map(), "k", "global::k"},
      {Value::map(), 7, "global::7"},
  };
  for (const auto& c : cases) EXPECT_EQ(BlueprintPersistentStore::entryName(c.state, c.key), QString::fromUtf8(c.want));
}

// A paper run's writes reach the file after the step and a fresh store, as
// after a restart, reads them back; a stored null stays a present entry.
TEST_F(BlueprintPersistentStoreTest, WritesReachTheFileAfterTheStep) {
  BlueprintPersistentStore store(BlueprintPersistentStore::defaultPath());
  const BlueprintPersistentWriteResult written = store.write("bp-a::last_signal", Value("BUY"));
  EXPECT_TRUE(written.saved);
  EXPECT_EQ(written.message, QStringLiteral("Persistent write succeeded"));
  store.write("bp-b::last_signal", Value());
  store.write("bp-b::token", Value::secret("hunter2"));
  EXPECT_FALSE(QFile::exists(path()));  // nothing written inside the step
  EXPECT_TRUE(store.hasPendingWrite());
  EXPECT_TRUE(store.flush().ok);
  EXPECT_FALSE(store.hasPendingWrite());
  // The null is written out as an entry, while the secret reaches the disk only as its mask.
  EXPECT_EQ(fileBytes(), QByteArray(R"({"bp-a::last_signal":"BUY","bp-b::last_signal":null,"bp-b::token":"***"})"));

  BlueprintPersistentStore fresh(BlueprintPersistentStore::defaultPath());
  EXPECT_EQ(fresh.read("bp-a::last_signal"), std::optional<Value>(Value("BUY")));
  // An optional that holds a null Value means the key exists; the nullopt below means there is no
  // such key.
  EXPECT_EQ(fresh.read("bp-b::last_signal"), std::optional<Value>(Value()));
  EXPECT_EQ(fresh.read("bp-c::last_signal"), std::nullopt);
}

// The file is read once: later changes by others are not seen, and the
// store's own writes are read back from memory.
TEST_F(BlueprintPersistentStoreTest, TheFileIsReadOnce) {
  writeFile(R"({"g::k": 1})");
  BlueprintPersistentStore store(path());
  EXPECT_EQ(store.read("g::k"), std::optional<Value>(Value(1)));
  writeFile(R"({"g::k": 2, "g::other": 3})");
  // This write must not reload the file: g::k stays 1 although the disk now says 2. No flush
  // follows, so g::mine can only come from memory.
  store.write("g::mine", Value(4.5));
  EXPECT_EQ(store.read("g::k"), std::optional<Value>(Value(1)));
  EXPECT_EQ(store.read("g::mine"), std::optional<Value>(Value(4.5)));
  EXPECT_EQ(store.read("g::other"), std::nullopt);
}

// A backtest or replay starts empty and leaves the file byte for byte.
TEST_F(BlueprintPersistentStoreTest, ARunLocalStoreNeverTouchesTheFile) {
  const QByteArray before = R"({"bp-a::last_signal": "LIVE VALUE"})";
  writeFile(before);
  BlueprintPersistentStore store = BlueprintPersistentStore::runLocal();
  // The file holds this very key, so nullopt shows that it was not loaded.
  EXPECT_EQ(store.read("bp-a::last_signal"), std::nullopt);
  const BlueprintPersistentWriteResult written = store.write("bp-a::last_signal", Value("REPLAY"));
  EXPECT_FALSE(written.saved);
  EXPECT_NE(written.message, QStringLiteral("Persistent write succeeded"));
  EXPECT_EQ(store.read("bp-a::last_signal"), std::optional<Value>(Value("REPLAY")));
  EXPECT_TRUE(store.flush().ok);
  EXPECT_FALSE(store.hasPendingWrite());
  EXPECT_EQ(fileBytes(), before);
}

TEST_F(BlueprintPersistentStoreTest, AnUnreadableFileIsKeptAsideBeforeItIsReplaced) {
  // An array or a bare string is valid JSON, but a root that is not an object is handled like the
  // syntax error.
  for (const QByteArray& bad : {QByteArray("[1, 2]"), QByteArray("{broken"), QByteArray("\"text\"")}) {
    // Copies left by the previous round would break the count of one below.
    for (const QString& aside : asideFiles()) QFile::remove(QFileInfo(path()).absolutePath() + u'/' + aside);
    writeFile(bad);
    BlueprintPersistentStore store(path());
    EXPECT_TRUE(store.entries().empty()) << bad.constData();
    EXPECT_EQ(fileBytes(), bad);  // reading changes nothing
    store.write("g::k", Value(true));
    // The flush is the first store call to change the disk: the bad bytes end up in the aside file
    // and the new map takes the normal path.
    ASSERT_TRUE(store.flush().ok) << bad.constData();
    EXPECT_EQ(fileBytes(), QByteArray(R"({"g::k":true})"));
    const QStringList aside = asideFiles();
    ASSERT_EQ(aside.size(), 1) << bad.constData();
    QFile kept(QFileInfo(path()).absolutePath() + u'/' + aside.front());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), bad);
  }
}

// A save that fails is reported, and later writes say the value is only in
// memory until a save succeeds again.
TEST_F(BlueprintPersistentStoreTest, AFailedSaveIsNotReportedAsSuccess) {
  QFile blocker(dir_.path() + QStringLiteral("/.zevadov"));  // a file where the folder should be
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  BlueprintPersistentStore store(path());
  store.write("g::k", Value(1));
  const BlueprintPersistentSaveResult saved = store.flush();
  EXPECT_FALSE(saved.ok);
  EXPECT_TRUE(saved.error.startsWith(QStringLiteral("Persistent values could not be saved to ") + path()))
      << saved.error.toStdString();
  // The value stays pending, so a later flush can retry it without another write.
  EXPECT_TRUE(store.hasPendingWrite());

  const BlueprintPersistentWriteResult next = store.write("g::k", Value(2));
  EXPECT_FALSE(next.saved);
  EXPECT_TRUE(next.message.startsWith(QStringLiteral("Persistent value kept in memory only"))) << next.message.toStdString();
  EXPECT_EQ(store.read("g::k"), std::optional<Value>(Value(2)));

  ASSERT_TRUE(QFile::remove(blocker.fileName()));
  EXPECT_TRUE(store.flush().ok);
  // The retry saves the current map, so the file gets 2 and the 1 from the failed save never
  // appears.
  EXPECT_EQ(fileBytes(), QByteArray(R"({"g::k":2})"));
  // The flag follows the last flush, not this write: 3 has not been flushed yet when it reads
  // true.
  EXPECT_TRUE(store.write("g::k", Value(3)).saved);
}

}  // namespace
}  // namespace kw
