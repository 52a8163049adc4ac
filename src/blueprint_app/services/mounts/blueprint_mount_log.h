#pragma once

#include "foundation/completion.h"
#include "foundation/observable.h"
#include "foundation/scheduler.h"
#include "foundation/value.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>

namespace kw {

// The per-mount logs: JSON lines in "<data dir>/blueprint/mount_logs/
// <safe id>.jsonl", written in call order per mount. A log that reaches
// 5 MiB moves into "archive" and the next line begins a new one. Nothing
// reads the logs back.
class BlueprintMountLog {
 public:
  // The "blueprint" folder of the data folder.
  using FolderLocator = std::function<QCoro::Task<QString>()>;

  static constexpr qint64 kArchiveBytes = 5 * 1024 * 1024;

  // Lines go to the database service's data folder, and are dropped while
  // no database service is registered.
  BlueprintMountLog();
  // `clock` stamps the lines (the process clock when none); it must outlive
  // the log. No folder means the database service's, as above.
  explicit BlueprintMountLog(FolderLocator folder, const Clock* clock = nullptr);
  ~BlueprintMountLog();
  BlueprintMountLog(const BlueprintMountLog&) = delete;
  BlueprintMountLog& operator=(const BlueprintMountLog&) = delete;

  // Builds the line now (later changes to the payload do not reach it) and
  // writes it after the mount's earlier lines. The completion never fails:
  // a failed line is printed and the chain goes on.
  Completion append(const QString& mountId, const QString& type, const Value& payload);

  QCoro::Task<QString> mountLogFile(QString mountId);

  // The id with every character but ASCII letters, digits, "_" and "-"
  // replaced by "_"; "unknown" when empty.
  static QString safeLogFileName(const QString& mountId);
  // Local time, ISO-8601 with milliseconds (and microseconds when not
  // zero), no zone, without ":" and ".": "2025-03-01T223351512".
  static QString archiveStamp(qint64 epochUs);
  // Any value as one JSON can hold (maps and lists copied at every depth).
  static Value jsonSafeValue(const Value& value);

 private:
  QCoro::Task<void> writeLine(Completion previous, QString mountId, QByteArray line, Completion done);
  QCoro::Task<void> writeNow(QString mountId, QByteArray line);
  void archive(const QString& file, const QString& mountId) const;

  FolderLocator folder_;
  const Clock* clock_ = nullptr;
  bool needsDatabase_ = false;
  // The last write queued per mount; entries are replaced, never removed.
  QHash<QString, Completion> writes_;
  Lifetime lifetime_;
};

}  // namespace kw
