#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

namespace kw {

// Writes the workspace's files away from the UI thread, one write at a time
// per document; writes queued behind a running one coalesce to the newest
// content. Each file is replaced atomically, so a crash mid-write leaves
// the previous file.
class BlueprintWorkspaceWriter {
 public:
  BlueprintWorkspaceWriter();
  ~BlueprintWorkspaceWriter();
  BlueprintWorkspaceWriter(const BlueprintWorkspaceWriter&) = delete;
  BlueprintWorkspaceWriter& operator=(const BlueprintWorkspaceWriter&) = delete;

  // True once these bytes, or newer ones queued for the same key, are on
  // disk at path.
  QCoro::Task<bool> write(QString key, QString path, QByteArray bytes);
};

}  // namespace kw
