#include "pages/blueprint/index/workspace/blueprint_workspace_writer.h"

#include "blueprint_app/services/mounts/blueprint_trade_mount_service.h"
#include "foundation/completion.h"

#include <QDir>
#include <QFileInfo>

namespace kw {

struct BlueprintWorkspaceWriter::Batch {
  QString path;
  Content content;
  Completion done;
  Result result;
};

struct BlueprintWorkspaceWriter::Queue {
  bool running = false;
  // The newest content waiting behind the running write.
  std::shared_ptr<Batch> next;
};

BlueprintWorkspaceWriter::BlueprintWorkspaceWriter() : BlueprintWorkspaceWriter({}, {}) {}

BlueprintWorkspaceWriter::BlueprintWorkspaceWriter(WorkOffload offload, FileWriter fileWriter) {
  configure(std::move(offload), std::move(fileWriter));
}

BlueprintWorkspaceWriter::~BlueprintWorkspaceWriter() { lifetime_.release(); }

void BlueprintWorkspaceWriter::configure(WorkOffload offload, FileWriter fileWriter) {
  offload_ = offload ? std::move(offload) : WorkOffload(runWorkOnGlobalPool);
  fileWriter_ = fileWriter ? std::move(fileWriter) : FileWriter(BlueprintTradeMountService::writeWhole);
}

QString BlueprintWorkspaceWriter::saveFile(const QString& path, const QByteArray& bytes, const FileWriter& writer) {
  const QString folder = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(folder)) return QStringLiteral("cannot create ") + folder;
  return BlueprintTradeMountService::saveFile(path, bytes, writer);
}

QCoro::Task<BlueprintWorkspaceWriter::Result> BlueprintWorkspaceWriter::writeOnce(WorkOffload offload,
                                                                                  FileWriter writer, QString path,
                                                                                  Content content) {
  auto error = std::make_shared<QString>();
  auto work = offload([error, writer, path, content] { *error = saveFile(path, content(), writer); });
  try {
    co_await std::move(work);
  } catch (const std::exception& e) {
    *error = QString::fromUtf8(e.what());
  }
  const Result result{error->isEmpty(), *error};
  co_return result;
}

QCoro::Task<BlueprintWorkspaceWriter::Result> BlueprintWorkspaceWriter::write(QString key, QString path,
                                                                              Content content) {
  std::shared_ptr<Queue>& slot = queues_[key];
  if (!slot) slot = std::make_shared<Queue>();
  const std::shared_ptr<Queue> queue = slot;
  if (queue->running) {
    if (!queue->next) queue->next = std::make_shared<Batch>();
    const std::shared_ptr<Batch> batch = queue->next;
    batch->path = std::move(path);
    batch->content = std::move(content);
    co_await batch->done.wait();
    const Result waited = batch->result;
    co_return waited;
  }

  queue->running = true;
  const LifetimeGuard guard = lifetime_.guard();
  const WorkOffload offload = offload_;
  const FileWriter writer = fileWriter_;
  auto first = writeOnce(offload, writer, std::move(path), std::move(content));
  const Result result = co_await std::move(first);
  while (guard && queue->next) {
    const std::shared_ptr<Batch> batch = std::move(queue->next);
    queue->next.reset();
    auto queued = writeOnce(offload, writer, batch->path, batch->content);
    batch->result = co_await std::move(queued);
    batch->done.complete();
  }
  if (queue->next) {
    queue->next->result = {false, QStringLiteral("the workspace writer closed")};
    queue->next->done.complete();
    queue->next.reset();
  }
  queue->running = false;
  if (guard) {
    const auto found = queues_.constFind(key);
    if (found != queues_.constEnd() && *found == queue) queues_.erase(found);
  }
  co_return result;
}

}  // namespace kw
