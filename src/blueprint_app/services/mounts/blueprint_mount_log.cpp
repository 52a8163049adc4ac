#include "blueprint_app/services/mounts/blueprint_mount_log.h"

#include "blueprint_app/services/mounts/blueprint_trade_mount_service.h"
#include "blueprint_core/services/runtime/runtime_values.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/json_writer.h"
#include "foundation/scheduler.h"
#include "services/database/database_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kw {

namespace {

QString logFolderIn(const QString& blueprintFolder) {
  return QDir(blueprintFolder).filePath(QStringLiteral("mount_logs"));
}

}  // namespace

BlueprintMountLog::BlueprintMountLog() : BlueprintMountLog(FolderLocator{}) {}

BlueprintMountLog::BlueprintMountLog(FolderLocator folder, const Clock* clock)
    : folder_(std::move(folder)), clock_(clock), needsDatabase_(!folder_) {
  if (needsDatabase_) folder_ = BlueprintTradeMountService::databaseBlueprintFolder;
}

BlueprintMountLog::~BlueprintMountLog() { lifetime_.release(); }

QString BlueprintMountLog::safeLogFileName(const QString& mountId) {
  QString safe = mountId;
  for (QChar& c : safe) {
    const char16_t u = c.unicode();
    const bool kept =
        (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_' || u == u'-';
    if (!kept) c = u'_';
  }
  return safe.isEmpty() ? QStringLiteral("unknown") : safe;
}

QString BlueprintMountLog::archiveStamp(qint64 epochUs) {
  const qint64 ms = epochUs >= 0 ? epochUs / 1000 : -((-epochUs + 999) / 1000);
  const qint64 us = epochUs - ms * 1000;
  const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
  QString stamp = local.toString(QStringLiteral("yyyy-MM-ddTHHmmsszzz"));
  if (us != 0) stamp += QStringLiteral("%1").arg(us, 3, 10, QLatin1Char('0'));
  return stamp;
}

Value BlueprintMountLog::jsonSafeValue(const Value& value) { return runtime::jsonSafeValue(value); }

QCoro::Task<QString> BlueprintMountLog::mountLogFile(QString mountId) {
  auto task = folder_();
  const QString folder = co_await std::move(task);
  co_return QDir(logFolderIn(folder)).filePath(safeLogFileName(mountId) + QStringLiteral(".jsonl"));
}

Completion BlueprintMountLog::append(const QString& mountId, const QString& type, const Value& payload) {
  Completion done;
  if (needsDatabase_ && !isRegistered<DatabaseService>()) {
    done.complete();
    return done;
  }
  // The writer stores non-finite reals as null, so no payload loses its line.
  const qint64 nowMs = clock_ ? clock_->nowMs() : clock().nowMs();
  const Value line = Value::object({{QStringLiteral("timeMs"), nowMs},
                                    {QStringLiteral("mountId"), mountId},
                                    {QStringLiteral("type"), type},
                                    {QStringLiteral("payload"), jsonSafeValue(payload)}});
  QByteArray bytes = json::write(line);
  bytes.append('\n');
  Completion previous;
  if (const auto it = writes_.constFind(mountId); it != writes_.cend()) {
    previous = *it;
  } else {
    previous.complete();
  }
  writes_.insert(mountId, done);
  spawn(writeLine(previous, mountId, std::move(bytes), done));
  return done;
}

QCoro::Task<void> BlueprintMountLog::writeLine(Completion previous, QString mountId, QByteArray line, Completion done) {
  const LifetimeGuard guard = lifetime_.guard();
  co_await previous.wait();  // never fails: each link catches its own error
  if (guard) {
    try {
      auto task = writeNow(mountId, line);
      co_await std::move(task);
    } catch (...) {
      debugPrint(QStringLiteral("[blueprint][mount-log] 写入蓝图挂载运行日志失败: ") +
                 describeException(std::current_exception()));
    }
  }
  done.complete();
}

QCoro::Task<void> BlueprintMountLog::writeNow(QString mountId, QByteArray line) {
  const LifetimeGuard guard = lifetime_.guard();
  auto task = mountLogFile(mountId);
  const QString path = co_await std::move(task);
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
    throw Error(QStringLiteral("cannot create the folder of ") + path);
  }
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
    throw Error(file.errorString() + QStringLiteral(" (") + path + u')');
  if (file.write(line) != line.size()) throw Error(file.errorString() + QStringLiteral(" (") + path + u')');
  file.close();
  // Checked in the same link as the append, so no line of this mount lands
  // between the check and the rename.
  // A log gone meanwhile (its folder answered at the database's close) keeps
  // the line but archives nothing: that needs the log's own clock.
  if (guard && QFileInfo(path).size() >= kArchiveBytes) archive(path, mountId);
}

void BlueprintMountLog::archive(const QString& file, const QString& mountId) const {
  const QString folder = QFileInfo(file).absoluteDir().filePath(QStringLiteral("archive"));
  if (!QDir().mkpath(folder)) throw Error(QStringLiteral("cannot create the folder ") + folder);
  const QString target =
      QDir(folder).filePath(safeLogFileName(mountId) + u'_' + archiveStamp(clock_ ? clock_->nowUs() : clock().nowUs()) +
                            QStringLiteral(".jsonl"));
  // The log stays in place (and grows on) when it cannot be moved.
  if (!QFile::rename(file, target))
    throw Error(QStringLiteral("cannot move ") + file + QStringLiteral(" to ") + target);
}

}  // namespace kw
