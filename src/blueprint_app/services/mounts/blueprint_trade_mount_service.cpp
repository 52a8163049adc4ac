#include "blueprint_app/services/mounts/blueprint_trade_mount_service.h"

#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"
#include "foundation/scheduler.h"
#include "services/database/database_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace kw {

namespace {

void printLoadFailure(const QString& error) {
  debugPrint(QStringLiteral("[blueprint][mounts][load] 加载蓝图挂载实例失败: ") + error);
}

}  // namespace

QCoro::Task<QString> BlueprintTradeMountService::databaseBlueprintFolder() {
  if (!isRegistered<DatabaseService>()) throw Error(QStringLiteral("the database service is not registered"));
  auto task = find<DatabaseService>().ensureDataSubdirectory(QStringLiteral("blueprint"));
  co_return co_await std::move(task);
}

BlueprintTradeMountService::BlueprintTradeMountService() : BlueprintTradeMountService(databaseBlueprintFolder) {}

BlueprintTradeMountService::BlueprintTradeMountService(FolderLocator folder, FileWriter writer)
    : folder_(std::move(folder)), writer_(writer ? std::move(writer) : FileWriter(writeWhole)) {}

BlueprintTradeMountService::~BlueprintTradeMountService() { lifetime_.release(); }

void BlueprintTradeMountService::onInit() { spawn(load()); }

void BlueprintTradeMountService::onClose() { lifetime_.release(); }

bool BlueprintTradeMountService::writeWhole(QIODevice& file, const QByteArray& bytes) {
  return file.write(bytes) == bytes.size();
}

QByteArray BlueprintTradeMountService::encodeMountFile(const std::vector<BlueprintTradeMount>& mounts, qint64 nowMs) {
  ValueList list;
  list.reserve(mounts.size());
  for (const BlueprintTradeMount& mount : mounts) list.push_back(mount.toJson());
  // The writer stores non-finite reals (a scene's gap values) as null, so
  // one odd value never stops the whole list from being saved.
  const Value document = Value::object({{QStringLiteral("schema"), kSchema},
                                        {QStringLiteral("updatedAtMs"), nowMs},
                                        {QStringLiteral("mounts"), Value(std::move(list))}});
  return json::write(document, {.indent = 2});
}

QCoro::Task<QString> BlueprintTradeMountService::mountFile() {
  auto task = folder_();
  const QString folder = co_await std::move(task);
  co_return QDir(folder).filePath(kFileName);
}

// ---- Loading -------------------------------------------------------------

QCoro::Task<void> BlueprintTradeMountService::load() {
  if (loaded_) co_return;
  if (pendingLoad_) {
    const Completion shared = *pendingLoad_;
    co_await shared.wait();
    co_return;
  }
  pendingLoad_ = Completion();
  // Kept before the read starts: a read that needs no wait clears the member.
  const Completion done = *pendingLoad_;
  spawn(loadInternal(done));
  co_await done.wait();
}

QCoro::Task<void> BlueprintTradeMountService::loadInternal(Completion done) {
  const LifetimeGuard guard = lifetime_.guard();
  try {
    auto task = mountFile();
    const QString path = co_await std::move(task);
    if (!guard) co_return;
    readMountFile(path);
  } catch (const std::exception&) {
    if (!guard) co_return;
    const QString error = describeException(std::current_exception());
    mounts_.clear();
    // Whatever file may lie there was never read: keep it before a write.
    keepFileAside_ = true;
    printLoadFailure(error);
  }
  loaded_ = true;
  pendingLoad_.reset();
  done.complete();
}

void BlueprintTradeMountService::readMountFile(const QString& path) {
  QFile file(path);
  if (!file.exists()) {
    mounts_.clear();
    return;
  }
  if (!file.open(QIODevice::ReadOnly)) {
    throw Error(file.errorString() + QStringLiteral(" (") + path + u')');
  }
  const QByteArray bytes = file.readAll();
  if (bytes.trimmed().isEmpty()) {
    mounts_.clear();
    return;
  }
  const json::ParseResult parsed = json::parse(bytes);
  if (!parsed.ok()) {
    throw Error(parsed.error + QStringLiteral(" at byte ") + QString::number(parsed.offset) + QStringLiteral(" of ") +
                path);
  }
  ValueList entries;
  if (parsed.value.isList()) {
    entries = parsed.value.asList();
  } else if (parsed.value.isMap()) {
    const Value listed = parsed.value.value(QStringLiteral("mounts"));
    if (!listed.isNull() && !listed.isList()) throw Error(QStringLiteral("\"mounts\" is not an array in ") + path);
    if (listed.isList()) entries = listed.asList();
  } else {
    debugPrint(QStringLiteral("[blueprint][mounts][load] ") + path +
               QStringLiteral(" is neither an object nor an array; it is kept aside before the next write"));
  }
  std::vector<BlueprintTradeMount> read;
  read.reserve(entries.size());
  for (const Value& entry : entries) {
    if (!entry.isMap()) continue;
    BlueprintTradeMount mount = BlueprintTradeMount::fromJson(entry);
    if (mount.id.trimmed().isEmpty()) continue;
    read.push_back(std::move(mount));
  }
  const qsizetype dropped = entries.size() - static_cast<qsizetype>(read.size());
  if (dropped > 0) {
    debugPrint(QStringLiteral("[blueprint][mounts][load] dropped ") + QString::number(dropped) +
               QStringLiteral(" entries without an object or an id; the file is kept aside before the next write"));
  }
  keepFileAside_ = dropped > 0 || !(parsed.value.isList() || parsed.value.isMap());
  mounts_.assign(std::move(read));
}

// ---- Changes -------------------------------------------------------------

std::optional<size_t> BlueprintTradeMountService::indexOf(const QString& mountId) const {
  const auto& items = mounts_.items();
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].id == mountId) return i;
  }
  return std::nullopt;
}

QCoro::Task<void> BlueprintTradeMountService::upsert(BlueprintTradeMount mount) {
  auto loading = load();
  co_await std::move(loading);
  if (const std::optional<size_t> at = indexOf(mount.id)) {
    mounts_.update([&](std::vector<BlueprintTradeMount>& items) { items[*at] = std::move(mount); });
  } else {
    mounts_.append(std::move(mount));
  }
  auto writing = persist();
  co_await std::move(writing);
}

QCoro::Task<void> BlueprintTradeMountService::remove(QString mountId) {
  auto loading = load();
  co_await std::move(loading);
  if (indexOf(mountId)) {
    mounts_.update([&](std::vector<BlueprintTradeMount>& items) {
      std::erase_if(items, [&](const BlueprintTradeMount& m) { return m.id == mountId; });
    });
  }
  auto writing = persist();
  co_await std::move(writing);
}

QCoro::Task<std::optional<BlueprintTradeMount>> BlueprintTradeMountService::findById(QString mountId) {
  auto loading = load();
  co_await std::move(loading);
  const std::optional<size_t> at = indexOf(mountId);
  co_return at ? std::optional<BlueprintTradeMount>(mounts_.at(*at)) : std::nullopt;
}

QCoro::Task<void> BlueprintTradeMountService::updateStatus(QString mountId, BlueprintTradeMountStatus status,
                                                           QString lastError) {
  auto loading = load();
  co_await std::move(loading);
  const std::optional<size_t> at = indexOf(mountId);
  if (!at) co_return;
  const qint64 now = clock().nowMs();
  BlueprintTradeMount::Changes changes;
  changes.status = status;
  changes.updatedAtMs = now;
  if (status == BlueprintTradeMountStatus::running) changes.startedAtMs = now;
  if (status == BlueprintTradeMountStatus::stopped || status == BlueprintTradeMountStatus::error) {
    changes.stoppedAtMs = now;
  }
  changes.lastError = lastError;
  mounts_.update([&](std::vector<BlueprintTradeMount>& items) { items[*at] = items[*at].copyWith(changes); });
  auto writing = persist();
  co_await std::move(writing);
}

QCoro::Task<void> BlueprintTradeMountService::updateChartVisualScene(QString mountId, Value scene) {
  auto loading = load();
  co_await std::move(loading);
  const std::optional<size_t> at = indexOf(mountId);
  if (!at) co_return;
  BlueprintTradeMount::Changes changes;
  changes.chartVisualScene = scene.isMap() ? scene.shallowCopy() : Value::map();
  mounts_.update([&](std::vector<BlueprintTradeMount>& items) { items[*at] = items[*at].copyWith(changes); });
  auto writing = persist();
  co_await std::move(writing);
}

// ---- Writing -------------------------------------------------------------

QCoro::Task<void> BlueprintTradeMountService::persist() {
  // A write that has not begun yet stores the newest list, so a change made
  // while it waits rides along with it.
  if (!queuedWrite_) queuedWrite_ = Completion();
  const Completion mine = *queuedWrite_;
  if (!writing_) spawn(drainWrites());
  co_await mine.wait();
}

QCoro::Task<void> BlueprintTradeMountService::drainWrites() {
  const LifetimeGuard guard = lifetime_.guard();
  writing_ = true;
  while (guard && queuedWrite_) {
    Completion turn = *std::exchange(queuedWrite_, std::nullopt);
    std::exception_ptr error;
    try {
      auto task = writeNow();
      co_await std::move(task);
    } catch (...) {
      error = std::current_exception();
      if (guard) {
        debugPrint(QStringLiteral("[blueprint][mounts][write] 保存蓝图挂载实例失败: ") + describeException(error));
      }
    }
    // A failed write leaves the next one free to run.
    turn.complete(error);
  }
  if (guard) writing_ = false;
}

void BlueprintTradeMountService::keepDamagedFileAside(const QString& path) {
  if (!QFileInfo::exists(path)) return;
  const QFileInfo info(path);
  const QString aside = info.absolutePath() + QStringLiteral("/mounts.invalid.") + QString::number(clock().nowMs()) +
                        QStringLiteral(".json");
  if (!QFile::rename(path, aside)) {
    throw Error(QStringLiteral("the unreadable mount file cannot be kept aside as ") + aside);
  }
  debugPrint(QStringLiteral("[blueprint][mounts][aside] kept the previous mount file as ") +
             info.dir().relativeFilePath(aside));
}

QCoro::Task<void> BlueprintTradeMountService::writeNow() {
  const LifetimeGuard guard = lifetime_.guard();
  auto task = mountFile();
  const QString path = co_await std::move(task);
  if (!guard) throw Error(QStringLiteral("the mount service has closed"));
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
    throw Error(QStringLiteral("cannot create the folder of ") + path);
  }
  if (keepFileAside_) {
    keepDamagedFileAside(path);
    keepFileAside_ = false;
  }
  const QByteArray bytes = encodeMountFile(mounts_.items(), clock().nowMs());
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) throw Error(file.errorString() + QStringLiteral(" (") + path + u')');
  if (!writer_(file, bytes)) {
    const QString error = file.errorString();
    file.cancelWriting();
    throw Error(QStringLiteral("writing ") + path + QStringLiteral(" failed: ") + error);
  }
  if (!file.commit()) throw Error(file.errorString() + QStringLiteral(" (") + path + u')');
}

}  // namespace kw
