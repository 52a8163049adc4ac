/*
 * Keeps two processes from working on one data folder by taking a non-blocking flock on a file
 * inside it. The constructor does all the work and leaves the outcome in state_; fd_ stays open
 * only when that is State::held. holdSupportFolder() keeps one such object in function statics,
 * and requireSupportFolder() turns its state into a plain return, a log line or an exception.
 */
#include "services/settings/data_folder_lock.h"

#include "common/utils/app_support_paths.h"
#include "foundation/diagnostics.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <unistd.h>

namespace kw {
namespace {

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Empty, non-numeric or non-positive content gives nullopt, so a holder that has not written its
// id yet is simply unnamed.
std::optional<qint64> readPid(int fd) {
  char text[32] = {};
  const ssize_t read = ::pread(fd, text, sizeof(text) - 1, 0);
  if (read <= 0) return std::nullopt;
  bool ok = false;
  const qint64 pid = QByteArray(text, static_cast<qsizetype>(read)).trimmed().toLongLong(&ok);
  if (!ok || pid <= 0) return std::nullopt;
  return pid;
}

}  // namespace

DataFolderLock::DataFolderLock(QString folder) : folder_(std::move(folder)) {
  if (!QDir().mkpath(folder_)) {
    problem_ = QStringLiteral("the folder cannot be created");
    return;
  }
  const QByteArray path = QFile::encodeName(lockFilePath());
  // Not inherited by programs we start: they would keep the folder held.
  fd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) {
    problem_ = systemError(errno);
    return;
  }
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    // Saved at once, because the pread in readPid() may overwrite errno.
    const int error = errno;
    if (error == EWOULDBLOCK) {
      state_ = State::heldElsewhere;
      holderPid_ = readPid(fd_);
    } else {
      problem_ = systemError(error);
    }
    ::close(fd_);
    // Keeps the destructor from closing a descriptor number that may by then belong to another
    // file.
    fd_ = -1;
    return;
  }
  state_ = State::held;
  // Only for the person looking at the file: the lock is the flock, not this text.
  const QByteArray pid = QByteArray::number(static_cast<qint64>(::getpid())) + '\n';
  // Emptied first, since a shorter id would leave old digits behind: "99\n" over "12345\n" reads
  // "99\n45\n", which readPid() rejects.
  if (::ftruncate(fd_, 0) != 0 || ::pwrite(fd_, pid.constData(), static_cast<size_t>(pid.size()), 0) != pid.size()) {
    debugPrint(QStringLiteral("[instance] the process id could not be written into ") + lockFilePath());
  }
}

DataFolderLock::~DataFolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

QString DataFolderLock::lockFilePath() const { return folder_ + u'/' + kFileName; }

const DataFolderLock& DataFolderLock::holdSupportFolder() {
  static std::unique_ptr<DataFolderLock> hold;
  static QString heldFor;
  const QString support = AppSupportPaths::supportDirectory();
  // Compared with heldFor, not hold->folder(), which may be the temporary folder.
  if (hold && heldFor == support && hold->held()) return *hold;
  // Let go before the new attempt, as a second open of the same file conflicts even within one
  // process. References returned earlier end here.
  hold.reset();
  heldFor = support;
  hold = std::make_unique<DataFolderLock>(support);
  if (hold->state() == State::unavailable) {
    // The settings and the database then live in the private temporary folder.
    if (const std::optional<QString> temp = AppSupportPaths::privateTempDirectory()) {
      auto fallback = std::make_unique<DataFolderLock>(*temp);
      // A fallback held elsewhere also replaces the first result, so requireSupportFolder() then
      // throws for the temporary folder.
      if (fallback->state() != State::unavailable) hold = std::move(fallback);
    }
  }
  return *hold;
}

void DataFolderLock::requireSupportFolder() {
  const DataFolderLock& hold = holdSupportFolder();
  switch (hold.state()) {
    case State::held: return;
    case State::unavailable:
      debugPrint(QStringLiteral("[instance] no lock file can be made in ") + hold.folder() + QStringLiteral(": ") +
                 hold.problem() + QStringLiteral("; a second terminal on this folder is not kept out"));
      return;
    case State::heldElsewhere: {
      const QString holder = hold.holderPid() ? QStringLiteral(" (process %1)").arg(*hold.holderPid()) : QString();
      throw DataFolderInUseError(hold.folder(), QStringLiteral("the data folder is in use by another Kwelt") + holder +
                                                    QStringLiteral(": ") + hold.folder());
    }
  }
}

}  // namespace kw
