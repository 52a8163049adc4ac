#include "blueprint_app/services/mounts/blueprint_trade_mount_service.h"

#include "blueprint_app/services/mounts/blueprint_work_offload.h"

#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"
#include "foundation/scheduler.h"
#include "services/database/database_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace kw {

namespace {

void printLoadFailure(const QString& error) {
  debugPrint(QStringLiteral("[blueprint][mounts][load] 加载蓝图挂载实例失败: ") + error);
}

const QString kChartVisualScene = QStringLiteral("chartVisualScene");

// The head of the file's object up to its mount list, then the mounts'
// bytes: the same text as writing the whole object at once.
QByteArray assembleMountFile(qint64 nowMs, const std::vector<QByteArray>& mounts) {
  QByteArray head = json::write(Value::object({{QStringLiteral("schema"), BlueprintTradeMountService::kSchema},
                                               {QStringLiteral("updatedAtMs"), nowMs},
                                               {QStringLiteral("mounts"), Value::list()}}));
  head.chop(3);  // "[]}"
  qsizetype size = head.size() + 3;
  for (const QByteArray& mount : mounts) size += mount.size() + 1;
  head.reserve(size);
  head += '[';
  for (size_t i = 0; i < mounts.size(); ++i) {
    if (i > 0) head += ',';
    head += mounts[i];
  }
  head += "]}";
  return head;
}

}  // namespace

QCoro::Task<QString> BlueprintTradeMountService::databaseBlueprintFolder() {
  if (!isRegistered<DatabaseService>()) throw Error(QStringLiteral("the database service is not registered"));
  auto task = find<DatabaseService>().ensureDataSubdirectory(QStringLiteral("blueprint"));
  co_return co_await std::move(task);
}

BlueprintTradeMountService::BlueprintTradeMountService()
    : BlueprintTradeMountService(databaseBlueprintFolder, {}, onThreadPool) {}

BlueprintTradeMountService::BlueprintTradeMountService(FolderLocator folder, FileWriter writer, Offload offload)
    : folder_(std::move(folder)),
      writer_(writer ? std::move(writer) : FileWriter(writeWhole)),
      offload_(offload ? std::move(offload) : Offload(runWorkInline)) {}

QCoro::Task<void> BlueprintTradeMountService::onThreadPool(std::function<void()> work) {
  return runWorkOnGlobalPool(std::move(work));
}

BlueprintTradeMountService::~BlueprintTradeMountService() { lifetime_.release(); }

void BlueprintTradeMountService::onInit() { spawn(load()); }

void BlueprintTradeMountService::onClose() { lifetime_.release(); }

QString BlueprintTradeMountService::saveFile(const QString& path, const QByteArray& bytes, const FileWriter& writer) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString() + QStringLiteral(" (") + path + u')';
  if (!writer(file, bytes)) {
    const QString error = file.errorString();
    file.cancelWriting();
    return QStringLiteral("writing ") + path + QStringLiteral(" failed: ") + error;
  }
  if (!file.commit()) return file.errorString() + QStringLiteral(" (") + path + u')';
  return {};
}

bool BlueprintTradeMountService::writeWhole(QIODevice& file, const QByteArray& bytes) {
  return file.write(bytes) == bytes.size();
}

QByteArray BlueprintTradeMountService::encodeStoredMount(const BlueprintTradeMount& mount) {
  Value stored = mount.toJson();
  stored.remove(kChartVisualScene);
  // The writer stores non-finite reals as null, so one odd value never
  // stops the whole list from being saved.
  return json::write(stored);
}

QByteArray BlueprintTradeMountService::encodeMountFile(const std::vector<BlueprintTradeMount>& mounts, qint64 nowMs) {
  std::vector<QByteArray> bytes;
  bytes.reserve(mounts.size());
  for (const BlueprintTradeMount& mount : mounts) bytes.push_back(encodeStoredMount(mount));
  return assembleMountFile(nowMs, bytes);
}

void BlueprintTradeMountService::markChanged(const QString& mountId) {
  changed_.insert(mountId);
  unsaved_ = true;
}

QByteArray BlueprintTradeMountService::encodeChanged(qint64 nowMs) {
  const std::vector<BlueprintTradeMount>& items = mounts_.items();
  QHash<QString, int> seen;
  for (const BlueprintTradeMount& mount : items) ++seen[mount.id];
  // Mounts gone from the list take their bytes with them.
  for (auto it = encoded_.begin(); it != encoded_.end();) {
    it = seen.contains(it.key()) ? std::next(it) : encoded_.erase(it);
  }
  // Shared copies, not pointers into encoded_: an insertion may move its
  // values, which freed the bytes earlier parts pointed at.
  std::vector<QByteArray> parts;
  parts.reserve(items.size());
  for (const BlueprintTradeMount& mount : items) {
    if (seen.value(mount.id) > 1) {  // ids held twice are encoded each time
      encoded_.remove(mount.id);
      parts.push_back(encodeStoredMount(mount));
      continue;
    }
    auto at = encoded_.find(mount.id);
    if (at == encoded_.end() || changed_.contains(mount.id)) at = encoded_.insert(mount.id, encodeStoredMount(mount));
    parts.push_back(*at);
  }
  changed_.clear();
  return assembleMountFile(nowMs, parts);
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
    // Closed while the folder was asked for: the waiters are let go (each
    // checks its own guard), the members are not touched.
    if (!guard) {
      done.complete();
      co_return;
    }
    readMountFile(path);
  } catch (const std::exception&) {
    if (!guard) {
      done.complete();
      co_return;
    }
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
  const LifetimeGuard guard = lifetime_.guard();
  auto loading = load();
  co_await std::move(loading);
  if (!guard) co_return;
  markChanged(mount.id);
  if (const std::optional<size_t> at = indexOf(mount.id)) {
    mounts_.update([&](std::vector<BlueprintTradeMount>& items) { items[*at] = std::move(mount); });
  } else {
    mounts_.append(std::move(mount));
  }
  auto writing = persist();
  co_await std::move(writing);
}

QCoro::Task<void> BlueprintTradeMountService::remove(QString mountId) {
  const LifetimeGuard guard = lifetime_.guard();
  auto loading = load();
  co_await std::move(loading);
  if (!guard) co_return;
  unsaved_ = true;
  if (indexOf(mountId)) {
    mounts_.update([&](std::vector<BlueprintTradeMount>& items) {
      std::erase_if(items, [&](const BlueprintTradeMount& m) { return m.id == mountId; });
    });
  }
  auto writing = persist();
  co_await std::move(writing);
}

QCoro::Task<std::optional<BlueprintTradeMount>> BlueprintTradeMountService::findById(QString mountId) {
  const LifetimeGuard guard = lifetime_.guard();
  auto loading = load();
  co_await std::move(loading);
  if (!guard) co_return std::nullopt;
  const std::optional<size_t> at = indexOf(mountId);
  co_return at ? std::optional<BlueprintTradeMount>(mounts_.at(*at)) : std::nullopt;
}

QCoro::Task<void> BlueprintTradeMountService::updateStatus(QString mountId, BlueprintTradeMountStatus status,
                                                           QString lastError) {
  const LifetimeGuard guard = lifetime_.guard();
  auto loading = load();
  co_await std::move(loading);
  if (!guard) co_return;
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
  markChanged(mountId);
  mounts_.update([&](std::vector<BlueprintTradeMount>& items) { items[*at] = items[*at].copyWith(changes); });
  auto writing = persist();
  co_await std::move(writing);
}

QCoro::Task<void> BlueprintTradeMountService::updateChartVisualScene(QString mountId, Value scene) {
  const LifetimeGuard guard = lifetime_.guard();
  auto loading = load();
  co_await std::move(loading);
  if (!guard) co_return;
  const std::optional<size_t> at = indexOf(mountId);
  if (!at) co_return;
  BlueprintTradeMount::Changes changes;
  changes.chartVisualScene = scene.isMap() ? scene.shallowCopy() : Value::map();
  mounts_.update([&](std::vector<BlueprintTradeMount>& items) { items[*at] = items[*at].copyWith(changes); });
  // The file holds no scene: only a change it still misses needs a write.
  if (!unsaved_) co_return;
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
  const QByteArray bytes = encodeChanged(clock().nowMs());
  unsaved_ = false;
  auto failure = std::make_shared<QString>();
  auto saving = offload_([path, bytes, writer = writer_, failure] { *failure = saveFile(path, bytes, writer); });
  co_await std::move(saving);
  if (!failure->isEmpty()) {
    if (guard) unsaved_ = true;
    throw Error(*failure);
  }
}

}  // namespace kw
