#include "blueprint_app/services/blueprint_workspace_service.h"

#include <QDir>
#include <QRegularExpression>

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

void BlueprintWorkspaceService::removeDocumentsWhere(const std::function<bool(const BlueprintDocument&)>& test) {
  const std::vector<BlueprintDocumentPtr>& items = documents_.items();
  std::vector<BlueprintDocumentPtr> kept;
  kept.reserve(items.size());
  for (const BlueprintDocumentPtr& document : items) {
    if (!test(*document)) kept.push_back(document);
  }
  if (kept.size() == items.size()) return;
  documents_.assign(std::move(kept));
  notifyChanged();
}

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

std::optional<QString> BlueprintWorkspaceService::removeFilePath(const QString& id) {
  const auto found = filePaths_.find(id);
  if (found == filePaths_.end()) return std::nullopt;
  QString path = *found;
  filePaths_.erase(found);
  return path;
}

void BlueprintWorkspaceService::notifyChanged() { version_.set(version_.current() + 1); }

namespace {

// Made absolute against the working folder, nothing else: this only labels
// documents, so "..", links and letter case are taken as written.
QString absoluteAsWritten(const QString& path) {
  return QDir::isAbsolutePath(path) ? path : QDir::currentPath() + u'/' + path;
}

bool isPathInsideDirectory(const QString& path, const QString& folder) {
  const QString absolutePath = absoluteAsWritten(path);
  QString absoluteFolder = absoluteAsWritten(folder);
  if (absolutePath == absoluteFolder) return true;
  if (!absoluteFolder.endsWith(u'/')) absoluteFolder += u'/';
  return absolutePath.startsWith(absoluteFolder);
}

}  // namespace

bool BlueprintWorkspaceService::isPathInsideMarketDirectory(const QString& path) const {
  if (marketDirectory && isPathInsideDirectory(path, *marketDirectory)) return true;
  // Also knows market files before the editor has recorded the folder.
  static const QRegularExpression separators(QStringLiteral("[/\\\\]+"));
  const QStringList segments = absoluteAsWritten(path).split(separators, Qt::SkipEmptyParts);
  for (qsizetype i = 0; i + 1 < segments.size(); ++i) {
    if (segments[i] == u"blueprint" && segments[i + 1] == u"market") return true;
  }
  return false;
}

bool BlueprintWorkspaceService::isMarketBlueprint(const QString& id) const {
  const auto found = filePaths_.constFind(id);
  return found != filePaths_.constEnd() && isPathInsideMarketDirectory(*found);
}

bool BlueprintWorkspaceService::isLocalBlueprint(const QString& id) const {
  for (const BlueprintDocumentPtr& document : documents_.items()) {
    if (document->id() == id) return !isMarketBlueprint(id);
  }
  return false;
}

std::vector<BlueprintDocumentPtr> BlueprintWorkspaceService::marketBlueprints() const {
  std::vector<BlueprintDocumentPtr> market;
  for (const BlueprintDocumentPtr& document : documents_.items()) {
    if (isMarketBlueprint(document->id())) market.push_back(document);
  }
  return market;
}

std::vector<BlueprintDocumentPtr> BlueprintWorkspaceService::localBlueprints() const {
  std::vector<BlueprintDocumentPtr> local;
  for (const BlueprintDocumentPtr& document : documents_.items()) {
    if (!isMarketBlueprint(document->id())) local.push_back(document);
  }
  return local;
}

}  // namespace kw
