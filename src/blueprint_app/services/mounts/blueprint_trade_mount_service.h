#pragma once

#include "blueprint_app/models/blueprint_trade_mount.h"
#include "foundation/completion.h"
#include "foundation/observable.h"
#include "foundation/service_registry.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QIODevice>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace kw {

// Every trade mount, in memory as an observable list and on disk as
// "<data dir>/blueprint/mounts.json". The file is read once per process;
// after that the list in memory is the truth and each change rewrites the
// whole file (atomically, so a crash mid-write keeps the previous file).
// The file holds no chart scene (a run redraws it), so a step's new scene
// writes nothing; a write encodes only the mounts changed since the last
// one and saves the bytes away from the calling thread.
class BlueprintTradeMountService : public Service {
 public:
  // The folder that holds the mount file.
  using FolderLocator = std::function<QCoro::Task<QString>()>;
  // Writes the file's bytes into the save file; false when it failed.
  using FileWriter = std::function<bool(QIODevice& file, const QByteArray& bytes)>;
  // Runs `work` and resumes the caller on its own thread once it is done.
  using Offload = std::function<QCoro::Task<void>(std::function<void()> work)>;

  static inline const QString kSchema = QStringLiteral("zevadov-blueprint-trade-mounts-v1");
  static inline const QString kFileName = QStringLiteral("mounts.json");

  // The "blueprint" folder of the database service found in the registry.
  BlueprintTradeMountService();
  // Without an offload the file is saved on the calling thread.
  explicit BlueprintTradeMountService(FolderLocator folder, FileWriter writer = {}, Offload offload = {});
  ~BlueprintTradeMountService() override;

  void onInit() override;
  void onClose() override;

  // The current mounts in file order; change them through the operations
  // below, which keep the file in step.
  ObservableList<BlueprintTradeMount>& mounts() { return mounts_; }
  const ObservableList<BlueprintTradeMount>& mounts() const { return mounts_; }
  bool isLoaded() const { return loaded_; }

  // Every caller shares one read; a file that cannot be read gives an
  // empty list (and is kept aside before the first write).
  QCoro::Task<void> load();
  QCoro::Task<void> upsert(BlueprintTradeMount mount);
  // Rewrites the file even when no mount had that id.
  QCoro::Task<void> remove(QString mountId);
  QCoro::Task<std::optional<BlueprintTradeMount>> findById(QString mountId);
  // An unknown id changes and writes nothing.
  QCoro::Task<void> updateStatus(QString mountId, BlueprintTradeMountStatus status, QString lastError = {});
  QCoro::Task<void> updateChartVisualScene(QString mountId, Value scene);

  // The data folder's "blueprint" folder, from the database service in the
  // registry; fails while none is registered.
  static QCoro::Task<QString> databaseBlueprintFolder();

  // The file's object, compact: schema, the write time and every mount
  // without its chart scene.
  static QByteArray encodeMountFile(const std::vector<BlueprintTradeMount>& mounts, qint64 nowMs);
  // One mount as the file holds it.
  static QByteArray encodeStoredMount(const BlueprintTradeMount& mount);
  static bool writeWhole(QIODevice& file, const QByteArray& bytes);
  // Saves through a save file: a failure or a kill before the commit leaves
  // the previous file. Empty when it worked, else why not.
  static QString saveFile(const QString& path, const QByteArray& bytes, const FileWriter& writer);
  // Work on the global thread pool, the caller resumed through the
  // application's event loop.
  static QCoro::Task<void> onThreadPool(std::function<void()> work);

 private:
  QCoro::Task<QString> mountFile();
  QCoro::Task<void> loadInternal(Completion done);
  void readMountFile(const QString& path);
  QCoro::Task<void> persist();
  // The file's bytes, re-encoding only the mounts marked changed.
  QByteArray encodeChanged(qint64 nowMs);
  void markChanged(const QString& mountId);
  QCoro::Task<void> drainWrites();
  QCoro::Task<void> writeNow();
  void keepDamagedFileAside(const QString& path);
  std::optional<size_t> indexOf(const QString& mountId) const;

  FolderLocator folder_;
  FileWriter writer_;
  Offload offload_;
  ObservableList<BlueprintTradeMount> mounts_;
  bool loaded_ = false;
  std::optional<Completion> pendingLoad_;
  // One write runs at a time; changes made meanwhile wait in one queued
  // write, which stores the list as it is when its turn comes.
  bool writing_ = false;
  std::optional<Completion> queuedWrite_;
  // The file on disk holds what the list does not (it failed to read, or
  // entries were dropped): it is renamed aside before it is replaced.
  bool keepFileAside_ = false;
  // Each mount's bytes as last encoded, and the mounts changed since.
  QHash<QString, QByteArray> encoded_;
  QSet<QString> changed_;
  // A change the file does not hold yet (none written, or the write failed).
  bool unsaved_ = false;
  Lifetime lifetime_;
};

}  // namespace kw
