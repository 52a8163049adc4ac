/*
 * Runs the preferences store against a real file in a temporary folder, so the checks see what
 * reaches the disk. The fixture gives the store a callback for its path, which lies in a subfolder
 * that does not exist at the start. Tests write, read and remove through the store, then open the
 * file or list the folder themselves to check the format, the permissions and the fate of
 * unreadable content.
 */
#include "services/settings/preferences_store.h"

#include "foundation/errors.h"
#include "foundation/json_reader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kw {
namespace {

class PreferencesStoreTest : public ::testing::Test {
 protected:
  QString path() const { return dir.path() + QStringLiteral("/support/preferences.json"); }
  QTemporaryDir dir;
  // Declared after dir, so the store is destroyed first and its callback never outlives the folder
  // it names.
  PreferencesStore store{[this] { return path(); }};
};

TEST_F(PreferencesStoreTest, KeepsTextsByKeyInOneJsonObject) {
  EXPECT_EQ(store.getString(QStringLiteral("a")), std::nullopt);
  store.remove(QStringLiteral("a"));
  EXPECT_FALSE(QFile::exists(path()));  // removing from nothing writes nothing

  // The value is itself JSON text. It must come back as the same string, not as a nested object.
  store.setString(QStringLiteral("a"), QStringLiteral("{\"email\":\"x@y.z\"}"));
  store.setString(QStringLiteral("b"), QStringLiteral("two"));
  store.remove(QStringLiteral("b"));
  EXPECT_EQ(store.getString(QStringLiteral("a")), QStringLiteral("{\"email\":\"x@y.z\"}"));
  EXPECT_EQ(store.getString(QStringLiteral("b")), std::nullopt);

  QFile file(path());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const auto parsed = json::parse(file.readAll());
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed.value, Value::object({{QStringLiteral("a"), QStringLiteral("{\"email\":\"x@y.z\"}")}}));
}

// It keeps the login's e-mail address and such: its owner's alone, however
// open the umask is.
TEST_F(PreferencesStoreTest, TheFileIsForItsOwnerOnly) {
  // With umask 022 a file created with mode 0666 ends up as 0644, readable by others, so the
  // owner-only result has to come from the store. The umask belongs to the whole process and is
  // put back at the end.
  const mode_t previous = ::umask(022);
  store.setString(QStringLiteral("a"), QStringLiteral("1"));
  // For a file of the current user Qt reports the owner's rights twice, as Owner and as User, so
  // mode 0600 gives these four flags.
  EXPECT_EQ(QFile::permissions(path()), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                            QFileDevice::WriteUser);
  ::umask(previous);
}

TEST_F(PreferencesStoreTest, ABrokenFileIsKeptAsideAndReadsAsEmpty) {
  QDir().mkpath(dir.path() + QStringLiteral("/support"));
  QFile broken(path());
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("{\"a\": ");
  broken.close();

  EXPECT_EQ(store.getString(QStringLiteral("a")), std::nullopt);
  store.setString(QStringLiteral("a"), QStringLiteral("1"));
  EXPECT_EQ(store.getString(QStringLiteral("a")), QStringLiteral("1"));
  const QStringList aside =
      QDir(dir.path() + QStringLiteral("/support")).entryList({QStringLiteral("preferences.invalid.*.json")});
  // Exactly one copy: the later write and read find a good file and set nothing more aside.
  ASSERT_EQ(aside.size(), 1);
  QFile kept(dir.path() + QStringLiteral("/support/") + aside.first());
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "{\"a\": ");
}

TEST_F(PreferencesStoreTest, AFolderThatCannotBeWrittenFailsTheWrite) {
  QFile blocker(dir.path() + QStringLiteral("/support"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder should be
  blocker.close();
  EXPECT_THROW(store.setString(QStringLiteral("a"), QStringLiteral("1")), Error);
}

}  // namespace
}  // namespace kw
