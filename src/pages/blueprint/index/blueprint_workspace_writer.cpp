#include "pages/blueprint/index/blueprint_workspace_writer.h"

namespace kw {

BlueprintWorkspaceWriter::BlueprintWorkspaceWriter() = default;
BlueprintWorkspaceWriter::~BlueprintWorkspaceWriter() = default;

QCoro::Task<bool> BlueprintWorkspaceWriter::write(QString, QString, QByteArray) { co_return false; }

}  // namespace kw
