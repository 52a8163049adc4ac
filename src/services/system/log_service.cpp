#include "services/system/log_service.h"

#include "foundation/scheduler.h"
#include "services/database/database_service.h"

#include <SQLiteCpp/Exception.h>

namespace kw {
namespace {

LogService* g_current = nullptr;

std::vector<RuntimeLogEntry>& pending() {
  static std::vector<RuntimeLogEntry> queue;
  return queue;
}

constexpr int kSqliteBusy = 5;

}  // namespace

bool RuntimeLogEntry::matches(const QString& lowerCaseSearch) const {
  return level.toLower().contains(lowerCaseSearch) || source.toLower().contains(lowerCaseSearch) ||
         message.toLower().contains(lowerCaseSearch);
}

LogService* LogService::current() { return g_current; }

const std::vector<RuntimeLogEntry>& LogService::pendingRuntimeLogs() { return pending(); }

void LogService::addRuntimeLog(RuntimeLogEntry entry) {
  if (g_current) {
    g_current->runtimeLogs_.append(std::move(entry));
  } else {
    pending().push_back(std::move(entry));
  }
}

QCoro::Task<void> LogService::init() {
  g_current = this;
  auto cleanup = tryCleanupLogs();
  co_await std::move(cleanup);
  flushPendingRuntimeLogs();
}

void LogService::onClose() {
  if (g_current == this) g_current = nullptr;
}

QCoro::Task<void> LogService::tryCleanupLogs(int attempt) {
  bool busy = false;
  try {
    auto cleanup = DatabaseService::to().cleanupLogs();
    co_await std::move(cleanup);
  } catch (const SQLite::Exception& e) {
    busy = (e.getErrorCode() & 0xff) == kSqliteBusy;
  } catch (...) {
    // Start-up goes on without trimming.
  }
  if (busy && attempt < 2) {
    co_await scheduler().delay(300LL * (attempt + 1));
    auto again = tryCleanupLogs(attempt + 1);
    co_await std::move(again);
  }
}

void LogService::flushPendingRuntimeLogs() {
  if (pending().empty()) return;
  std::vector<RuntimeLogEntry> entries;
  entries.swap(pending());
  runtimeLogs_.update([&](std::vector<RuntimeLogEntry>& items) {
    items.insert(items.end(), std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
  });
}

std::vector<RuntimeLogEntry> LogService::buildRuntimeLogs(const QString& search) const {
  const QString needle = search.trimmed().toLower();
  std::vector<RuntimeLogEntry> copy = runtimeLogs_.items();
  if (needle.isEmpty()) return copy;
  std::vector<RuntimeLogEntry> out;
  for (RuntimeLogEntry& e : copy) {
    if (e.matches(needle)) out.push_back(std::move(e));
  }
  return out;
}

}  // namespace kw
