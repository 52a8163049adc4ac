#pragma once

#include "foundation/observable.h"
#include "foundation/service_registry.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <vector>

namespace kw {

// One line of the runtime log that the positions panel shows.
struct RuntimeLogEntry {
  qint64 timeMs = 0;
  QString level;   // "info", "warning" or "error"
  QString source;  // the area that wrote it, e.g. "blueprint"
  QString message;

  bool operator==(const RuntimeLogEntry&) const = default;
  // Whether the level, source or message contains the (lower-cased) text.
  bool matches(const QString& lowerCaseSearch) const;
};

// The log store: trims the log table at start-up and holds the runtime log
// list. Entries that arrive before init() wait in a queue and join the list
// when it runs.
class LogService : public Service {
 public:
  static LogService& to() { return find<LogService>(); }
  // The initialised instance, or nullptr before init() and after onClose().
  static LogService* current();

  virtual QCoro::Task<void> init();
  void onClose() override;

  ObservableList<RuntimeLogEntry>& runtimeLogs() { return runtimeLogs_; }
  // A copy of the list, filtered by the trimmed, case-ignoring search text.
  std::vector<RuntimeLogEntry> buildRuntimeLogs(const QString& search) const;
  void clearRuntimeLogs() { runtimeLogs_.clear(); }

  // Adds an entry to the initialised service's list, or to the queue.
  static void addRuntimeLog(RuntimeLogEntry entry);
  static const std::vector<RuntimeLogEntry>& pendingRuntimeLogs();

 private:
  QCoro::Task<void> tryCleanupLogs(int attempt = 0);
  void flushPendingRuntimeLogs();

  ObservableList<RuntimeLogEntry> runtimeLogs_;
};

}  // namespace kw
