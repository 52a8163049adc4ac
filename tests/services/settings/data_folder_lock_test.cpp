#include "services/settings/data_folder_lock.h"

#include "common/utils/app_support_paths.h"
#include "foundation/diagnostics.h"

#include "support/scoped_env.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace kw {
namespace {

using State = DataFolderLock::State;

QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QByteArray kOwnPid = QByteArray::number(static_cast<qint64>(::getpid())) + '\n';

class DataFolderLockTest : public ::testing::Test {
 protected:
  QTemporaryDir root;
  QString folder = root.path() + QStringLiteral("/support");
};

// Two open locks of one file conflict as two processes do, so one process
// stands in for both.
TEST_F(DataFolderLockTest, AHeldFolderIsRefusedUntilItsHolderLetsGo) {
  std::optional<DataFolderLock> first(std::in_place, folder);
  ASSERT_EQ(first->state(), State::held);
  EXPECT_EQ(readAll(first->lockFilePath()), kOwnPid);
  EXPECT_EQ(QFile::permissions(first->lockFilePath()) & (QFileDevice::ReadOther | QFileDevice::WriteOther), 0);

  const DataFolderLock second(folder);
  EXPECT_EQ(second.state(), State::heldElsewhere);
  EXPECT_EQ(second.holderPid(), static_cast<qint64>(::getpid()));

  first.reset();
  const DataFolderLock third(folder);
  EXPECT_EQ(third.state(), State::held);
}

// A holder that crashed leaves its file with its process id, but no lock:
// the kernel let go of it when the process ended.
TEST_F(DataFolderLockTest, TheFileOfAHolderThatCrashedIsTakenOver) {
  ASSERT_TRUE(QDir().mkpath(folder));
  QFile left(folder + u'/' + DataFolderLock::kFileName);
  ASSERT_TRUE(left.open(QIODevice::WriteOnly));
  left.write("4194305\nleft by a crash\n");
  left.close();

  const DataFolderLock lock(folder);
  EXPECT_EQ(lock.state(), State::held);
  EXPECT_EQ(readAll(lock.lockFilePath()), kOwnPid);
}

TEST_F(DataFolderLockTest, AFolderWhereNoFileCanBeMadeIsUnavailable) {
  QFile blocker(folder);  // a file where the folder should be
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const DataFolderLock lock(folder + QStringLiteral("/inner"));
  EXPECT_EQ(lock.state(), State::unavailable);
  EXPECT_FALSE(lock.problem().isEmpty());
}

TEST_F(DataFolderLockTest, TheSupportFolderHeldByAnotherTerminalFailsTheStartNamingIt) {
  ScopedAppSupportRoot support(folder);
  std::optional<DataFolderLock> other(std::in_place, folder);
  ASSERT_TRUE(other->held());
  try {
    DataFolderLock::requireSupportFolder();
    ADD_FAILURE() << "a held folder was opened";
  } catch (const DataFolderInUseError& e) {
    EXPECT_EQ(e.folder(), folder);
    EXPECT_EQ(e.text(), QStringLiteral("the data folder is in use by another Kwelt (process %1): %2")
                            .arg(::getpid())
                            .arg(folder));
  }

  // Once the other terminal has ended, the folder is this process's, and
  // stays so.
  other.reset();
  EXPECT_NO_THROW(DataFolderLock::requireSupportFolder());
  EXPECT_TRUE(DataFolderLock::holdSupportFolder().held());
  EXPECT_EQ(&DataFolderLock::holdSupportFolder(), &DataFolderLock::holdSupportFolder());
  EXPECT_EQ(DataFolderLock(folder).state(), State::heldElsewhere);
}

TEST_F(DataFolderLockTest, AnUnwritableSupportFolderIsHeldInThePrivateTemporaryFolder) {
  QTemporaryDir tmp;
  test::ScopedEnv env("TMPDIR", tmp.path().toLocal8Bit());
  QFile blocker(folder);
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  ScopedAppSupportRoot support(folder + QStringLiteral("/inner"));

  const DataFolderLock& hold = DataFolderLock::holdSupportFolder();
  EXPECT_TRUE(hold.held());
  EXPECT_EQ(hold.folder(), *AppSupportPaths::privateTempDirectory());
}

}  // namespace
}  // namespace kw
