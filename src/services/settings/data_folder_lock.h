#pragma once

#include "foundation/errors.h"

#include <QString>

#include <optional>

namespace kw {

// Another terminal holds the folder: opening its database, settings and
// mounts a second time would restore every running mount twice.
class DataFolderInUseError : public Error {
 public:
  DataFolderInUseError(QString folder, const QString& text) : Error(text), folder_(std::move(folder)) {}
  const QString& folder() const { return folder_; }

 private:
  QString folder_;
};

// An advisory lock (flock) on the file "kwelt.lock" in a folder, held from
// construction until destruction. The kernel lets go of it when the process
// ends, however it ends, so a lock file left by a crash is simply taken
// over; the file itself stays (removing it would let two processes lock two
// different files of one name). The holder writes its process id into it.
class DataFolderLock {
 public:
  static inline const QString kFileName = QStringLiteral("kwelt.lock");

  enum class State {
    held,           // this object holds the folder
    heldElsewhere,  // another open lock holds it (another process, as a rule)
    unavailable,    // no lock file can be made there: see problem()
  };

  // Creates the folder when missing and tries the lock once, without waiting.
  explicit DataFolderLock(QString folder);
  ~DataFolderLock();
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;

  State state() const { return state_; }
  bool held() const { return state_ == State::held; }
  const QString& folder() const { return folder_; }
  QString lockFilePath() const;
  // heldElsewhere: the process id the holder wrote, when it can be read.
  std::optional<qint64> holderPid() const { return holderPid_; }
  // unavailable: why.
  const QString& problem() const { return problem_; }

  // This process's hold of the support folder (AppSupportPaths), or of the
  // private temporary folder its files fall back to when no lock file can be
  // made there. Once taken it is kept for the life of the process and
  // answered again, unless the support folder has changed since (tests):
  // then the old one is let go and the new one tried. A folder not held is
  // tried anew at every call.
  static const DataFolderLock& holdSupportFolder();
  // holdSupportFolder(), throwing DataFolderInUseError when another process
  // holds the folder. A folder where no lock can be made is said in one line
  // and not refused: the settings and the database then report their own
  // failures.
  static void requireSupportFolder();

 private:
  QString folder_;
  State state_ = State::unavailable;
  int fd_ = -1;
  std::optional<qint64> holderPid_;
  QString problem_;
};

}  // namespace kw
