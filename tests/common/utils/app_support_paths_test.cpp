#include "common/utils/app_support_paths.h"

#include "foundation/diagnostics.h"
#include "support/scoped_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace kw {
namespace {

using test::ScopedEnv;

mode_t modeOf(const QString& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
  return st.st_mode & 07777;
}

QString privateName() { return QStringLiteral("/zevadov-") + QString::number(geteuid()); }

TEST(AppSupportPathsTest, SupportAndDataFoldersLieUnderHomeOrTheWorkingFolder) {
  ScopedEnv noXdg{{"XDG_DATA_HOME", {}}};
  {
    ScopedEnv env{{"HOME", "/home/someone"}};
    EXPECT_EQ(AppSupportPaths::supportDirectory(), "/home/someone/.local/share/com.kwelt.desktop");
    EXPECT_EQ(AppSupportPaths::dataDirectory(), "/home/someone/.local/share/com.kwelt.desktop/data");
  }
  {
    ScopedEnv env{{"HOME", {}}};
    EXPECT_EQ(AppSupportPaths::supportDirectory(), QDir::currentPath() + "/.local/share/com.kwelt.desktop");
  }
}

TEST(AppSupportPathsTest, AnExplicitRootStandsInForTheSupportFolderAndIsRestored) {
  ScopedEnv env{{"HOME", "/home/someone"}, {"XDG_DATA_HOME", {}}};
  {
    ScopedAppSupportRoot outer("/tmp/outer");
    {
      ScopedAppSupportRoot inner("/tmp/inner");
      EXPECT_EQ(AppSupportPaths::dataDirectory(), "/tmp/inner/data");
    }
    EXPECT_EQ(AppSupportPaths::supportDirectory(), "/tmp/outer");
  }
  EXPECT_FALSE(AppSupportPaths::rootOverride().has_value());
  EXPECT_EQ(AppSupportPaths::supportDirectory(), "/home/someone/.local/share/com.kwelt.desktop");
}

// The support folder follows XDG_DATA_HOME and the config folder (the
// secrets fallback file's) XDG_CONFIG_HOME; a variable that is unset, empty
// or relative means its default under the home folder.
TEST(AppSupportPathsTest, TheSupportAndConfigFoldersFollowTheXdgVariables) {
  QTemporaryDir home;
  const QString h = home.path();
  struct Case {
    const char* name;
    QByteArray dataHome;
    QByteArray configHome;
    QString support;
    QString config;
  };
  const Case cases[] = {
      {"unset", {}, {}, h + "/.local/share/com.kwelt.desktop", h + "/.config/com.kwelt.desktop"},
      {"absolute", "/xdg/data/", "/xdg/config", "/xdg/data/com.kwelt.desktop", "/xdg/config/com.kwelt.desktop"},
      {"relative", "data", "config", h + "/.local/share/com.kwelt.desktop", h + "/.config/com.kwelt.desktop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv env{{"HOME", h.toLocal8Bit()}, {"XDG_DATA_HOME", c.dataHome}, {"XDG_CONFIG_HOME", c.configHome}};
    EXPECT_EQ(AppSupportPaths::supportDirectory(), c.support);
    EXPECT_EQ(AppSupportPaths::dataDirectory(), c.support + "/data");
    EXPECT_EQ(AppSupportPaths::configDirectory(), c.config);
  }
}

// A user whose XDG_DATA_HOME names another place keeps the folder an
// earlier version made under the default, until it is moved there.
TEST(AppSupportPathsTest, AnEarlierFolderUnderTheDefaultStaysInUseUntilMoved) {
  QTemporaryDir home;
  const QString earlier = home.path() + "/.local/share/com.kwelt.desktop";
  const QString followed = home.path() + "/xdg/com.kwelt.desktop";
  ScopedEnv env{{"HOME", home.path().toLocal8Bit()}, {"XDG_DATA_HOME", (home.path() + "/xdg").toLocal8Bit()}};
  EXPECT_EQ(AppSupportPaths::supportDirectory(), followed);
  ASSERT_TRUE(QDir().mkpath(earlier));
  EXPECT_EQ(AppSupportPaths::supportDirectory(), earlier);
  ASSERT_TRUE(QDir().mkpath(home.path() + "/xdg"));
  ASSERT_TRUE(QDir().rename(earlier, followed));
  EXPECT_EQ(AppSupportPaths::supportDirectory(), followed);
}

// Settings, preferences and the like are the user's own, whatever the
// umask and whatever mode an earlier file had.
TEST(AppSupportPathsTest, OwnerOnlyFilesAreMadeAndRewrittenForTheOwnerAlone) {
  const mode_t previous = ::umask(022);
  QTemporaryDir root;
  const QString file = root.path() + "/settings.toml";
  EXPECT_EQ(AppSupportPaths::writeOwnerOnlyFile(file, "a = 1\n"), QString());
  EXPECT_EQ(modeOf(file), 0600u);
  ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
  EXPECT_EQ(AppSupportPaths::writeOwnerOnlyFile(file, "a = 2\n"), QString());
  EXPECT_EQ(modeOf(file), 0600u);
  QFile written(file);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), "a = 2\n");
  EXPECT_FALSE(AppSupportPaths::writeOwnerOnlyFile(root.path() + "/missing/x", "b").isEmpty());
  ::umask(previous);
}

TEST(AppSupportPathsTest, TheWriteTestLeavesNoProbeAndFailsWhereNoFolderCanBeMade) {
  QTemporaryDir root;
  const QString folder = root.path() + "/a/b";
  EXPECT_TRUE(AppSupportPaths::canWriteDirectory(folder, ".zevadov_write_probe"));
  EXPECT_TRUE(QFileInfo(folder).isDir());
  EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());

  // A plain file where a parent folder should be: even root cannot write.
  QFile blocker(root.path() + "/blocked");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  EXPECT_FALSE(AppSupportPaths::canWriteDirectory(root.path() + "/blocked/x", ".zevadov_write_probe"));
}

class PrivateTempTest : public ::testing::Test {
 protected:
  QTemporaryDir tmp;
  ScopedEnv env{{"TMPDIR", tmp.path().toLocal8Bit()}};
  QString expected() const { return tmp.path() + privateName(); }
};

TEST_F(PrivateTempTest, IsCreatedPrivateAndPerUser) {
  const auto folder = AppSupportPaths::privateTempDirectory();
  ASSERT_TRUE(folder.has_value());
  EXPECT_EQ(*folder, expected());
  EXPECT_EQ(modeOf(*folder), 0700u);
  EXPECT_TRUE(AppSupportPaths::isInsidePrivateTemp(*folder + "/config.toml"));
  EXPECT_FALSE(AppSupportPaths::isInsidePrivateTemp(tmp.path() + "/zevadov/config.toml"));
  // A second call finds the same folder and keeps it.
  EXPECT_EQ(AppSupportPaths::privateTempDirectory(), folder);
}

TEST_F(PrivateTempTest, AnOpenFolderOfOursIsTightened) {
  ASSERT_EQ(::mkdir(QFile::encodeName(expected()).constData(), 0777), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(expected()).constData(), 0777), 0);
  ASSERT_TRUE(AppSupportPaths::privateTempDirectory().has_value());
  EXPECT_EQ(modeOf(expected()), 0700u);
}

TEST_F(PrivateTempTest, ASymlinkOrAFileInItsPlaceIsRefused) {
  QTemporaryDir elsewhere;
  ASSERT_TRUE(QFile::link(elsewhere.path(), expected()));
  CapturedDiagnostics lines;
  EXPECT_FALSE(AppSupportPaths::privateTempDirectory().has_value());
  EXPECT_EQ(lines.count("[paths][temp-refused]"), 1);
  EXPECT_EQ(modeOf(elsewhere.path()), 0700u);  // the link's target was not touched
  ASSERT_TRUE(QFile::remove(expected()));

  QFile plain(expected());
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  EXPECT_FALSE(AppSupportPaths::privateTempDirectory().has_value());
}

TEST_F(PrivateTempTest, AFolderOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "handing a folder to another user needs root";
  const QByteArray path = QFile::encodeName(expected());
  ASSERT_EQ(::mkdir(path.constData(), 0700), 0);
  ASSERT_EQ(::chown(path.constData(), 65534, 65534), 0);
  EXPECT_FALSE(AppSupportPaths::privateTempDirectory().has_value());
  struct stat st {};
  ASSERT_EQ(::lstat(path.constData(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);  // left as it was
}

}  // namespace
}  // namespace kw
