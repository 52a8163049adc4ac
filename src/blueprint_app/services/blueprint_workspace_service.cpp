#include "blueprint_app/services/blueprint_workspace_service.h"

namespace kw {

void BlueprintWorkspaceService::replaceAll(std::vector<BlueprintDocumentPtr> documents,
                                           QHash<QString, QString> filePaths) {
  filePaths_ = std::move(filePaths);
  documents_.assign(std::move(documents));
  notifyChanged();
}

void BlueprintWorkspaceService::addDocument(BlueprintDocumentPtr document) {
  documents_.append(std::move(document));
  notifyChanged();
}

void BlueprintWorkspaceService::removeDocumentsWhere(const std::function<bool(const BlueprintDocument&)>&) {}

bool BlueprintWorkspaceService::setFilePath(const QString& id, const QString& path, bool notify) {
  const auto found = filePaths_.constFind(id);
  if (found != filePaths_.constEnd() && *found == path) return false;
  filePaths_.insert(id, path);
  if (notify) notifyChanged();
  return true;
}

std::optional<QString> BlueprintWorkspaceService::filePathFor(const QString& id) const {
  const auto found = filePaths_.constFind(id);
  if (found == filePaths_.constEnd()) return std::nullopt;
  return *found;
}

std::optional<QString> BlueprintWorkspaceService::removeFilePath(const QString&) { return std::nullopt; }

void BlueprintWorkspaceService::notifyChanged() { version_.set(version_.current() + 1); }

bool BlueprintWorkspaceService::isPathInsideMarketDirectory(const QString&) const { return false; }
bool BlueprintWorkspaceService::isMarketBlueprint(const QString&) const { return false; }
bool BlueprintWorkspaceService::isLocalBlueprint(const QString&) const { return false; }
std::vector<BlueprintDocumentPtr> BlueprintWorkspaceService::marketBlueprints() const { return {}; }
std::vector<BlueprintDocumentPtr> BlueprintWorkspaceService::localBlueprints() const { return {}; }

}  // namespace kw
