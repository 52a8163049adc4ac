#pragma once
// What the fuzz targets that include it share: quiet diagnostics (this
// header defines the target's LLVMFuzzerInitialize), a private scratch
// folder for the readers that read files, the input as Qt types, and tasks
// run to their end on manual time.

#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"
#include "foundation/value.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QByteArrayView>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace kw::fuzz {

inline QByteArrayView bytesOf(const std::uint8_t* data, std::size_t size) {
  return QByteArrayView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// One folder of mode 0700 for the whole run, removed at exit; in memory
// where the system offers it, since the writers sync every file they save.
inline const QString& scratchFolder() {
  static const QString base = QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm")
                                                                                  : QDir::tempPath();
  static QTemporaryDir folder(base + QStringLiteral("/kwelt-fuzz-XXXXXX"));
  static const QString path = folder.isValid() ? folder.path() : QString();
  if (path.isEmpty()) {
    std::fprintf(stderr, "no scratch folder\n");
    std::abort();
  }
  return path;
}

// Replaces the file at path with the bytes, mode 0600.
inline void writeScratchFile(const QString& path, QByteArrayView bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    std::abort();
  }
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  file.write(bytes.data(), bytes.size());
}

[[noreturn]] inline void fail(const char* what, const QString& detail = {}) {
  std::fprintf(stderr, "%s\n%s\n", what, detail.toUtf8().constData());
  std::abort();
}

// The maps an answer holds where the exchanges keep their rows: the answer
// itself and the items of any list at its top or up to two members deep
// ("data", "result" "list", "data" "list", "tick" "data"...), so that a row
// reader sees each row of whatever list the bytes happen to hold.
inline void collectRows(const kw::Value& node, int depth, kw::ValueList& rows) {
  if (node.isMap()) {
    rows.push_back(node);
    if (depth == 0) return;
    for (const auto& [name, member] : node.asMap()) collectRows(member, depth - 1, rows);
  } else if (node.isList()) {
    for (const kw::Value& item : node.asList()) {
      if (item.isMap()) rows.push_back(item);
    }
  }
}

inline kw::ValueList rowsOf(const kw::Value& answer) {
  kw::ValueList rows;
  collectRows(answer, 2, rows);
  return rows;
}

// Removes the files of the folder that match the pattern (the copies a
// reader keeps aside); how many there were.
inline int removeFiles(const QString& folder, const QString& pattern) {
  int count = 0;
  QDirIterator found(folder, {pattern}, QDir::Files);
  while (found.hasNext()) {
    QFile::remove(found.next());
    ++count;
  }
  return count;
}

namespace detail {
inline QCoro::Task<void> watch(QCoro::Task<void> task, bool& done, std::exception_ptr& error) {
  try {
    co_await std::move(task);
  } catch (...) {
    error = std::current_exception();
  }
  done = true;
}
}  // namespace detail

// Runs what is due on the manual time and fails unless the task has ended
// without an error: the readers run here need no event loop.
inline void finish(kw::ManualScheduler& time, QCoro::Task<void> task, const char* what) {
  bool done = false;
  std::exception_ptr error;
  auto watching = detail::watch(std::move(task), done, error);
  time.runPending();
  if (!done) fail(what, QStringLiteral("it did not end"));
  if (error) fail(what, kw::describeException(error));
}

}  // namespace kw::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kw::setDiagnosticSink([](const QString&) {});
  return 0;
}
