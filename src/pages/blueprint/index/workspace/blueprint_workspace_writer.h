#pragma once

#include "blueprint_app/services/mounts/blueprint_work_offload.h"
#include "foundation/observable.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>

class QIODevice;

namespace kw {

// Writes the workspace's files away from the UI thread, one write at a time
// per document; writes queued behind a running one coalesce to the newest
// content. The content is made on the worker too (encoding a large document
// costs more than a frame), so it may only read what it captured, which
// must not change: an immutable document. Each file is replaced
// atomically, so a crash mid-write leaves the previous file.
class BlueprintWorkspaceWriter {
 public:
  // Puts the bytes into the opened file; false when that failed.
  using FileWriter = std::function<bool(QIODevice& file, const QByteArray& bytes)>;
  // Makes the file's bytes; runs on the worker.
  using Content = std::function<QByteArray()>;

  struct Result {
    bool ok = false;
    QString error;  // empty when written
  };

  // On the thread pool, writing whole files.
  BlueprintWorkspaceWriter();
  BlueprintWorkspaceWriter(WorkOffload offload, FileWriter fileWriter);
  ~BlueprintWorkspaceWriter();
  BlueprintWorkspaceWriter(const BlueprintWorkspaceWriter&) = delete;
  BlueprintWorkspaceWriter& operator=(const BlueprintWorkspaceWriter&) = delete;

  // Replaces how files are written; the defaults stay for a null one.
  void configure(WorkOffload offload, FileWriter fileWriter);

  // Written once this content, or newer content queued for the same key,
  // is on disk at its path.
  QCoro::Task<Result> write(QString key, QString path, Content content);

  // Replaces the file through a save file, its folder made first; empty
  // when it worked, else why not.
  static QString saveFile(const QString& path, const QByteArray& bytes, const FileWriter& writer);

 private:
  struct Batch;
  struct Queue;
  static QCoro::Task<Result> writeOnce(WorkOffload offload, FileWriter writer, QString path, Content content);

  WorkOffload offload_;
  FileWriter fileWriter_;
  QHash<QString, std::shared_ptr<Queue>> queues_;
  Lifetime lifetime_;
};

}  // namespace kw
