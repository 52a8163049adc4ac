#pragma once

#include "blueprint_core/models/blueprint_document.h"
#include "foundation/observable.h"
#include "foundation/service_registry.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace kw {

// The workspace's blueprint documents in memory, the file each lives in
// and a change counter that views watch. It reads and writes no files: the
// blueprint editor's controller scans and writes the folder and reports
// here. Tells market blueprints (kept in the market folder) from local ones.
class BlueprintWorkspaceService : public Service {
 public:
  static BlueprintWorkspaceService& to() { return find<BlueprintWorkspaceService>(); }

  ObservableList<BlueprintDocumentPtr>& documents() { return documents_; }
  const ObservableList<BlueprintDocumentPtr>& documents() const { return documents_; }
  // Only ever grows by one per change.
  ObservableValue<int>& versionValue() { return version_; }
  int version() const { return version_.current(); }

  // The market folder; set by the editor whenever it makes sure it exists.
  std::optional<QString> marketDirectory;

  void replaceAll(std::vector<BlueprintDocumentPtr> documents, QHash<QString, QString> filePaths);
  void addDocument(BlueprintDocumentPtr document);
  void removeDocumentsWhere(const std::function<bool(const BlueprintDocument&)>& test);
  // False when the id already maps to that path.
  bool setFilePath(const QString& id, const QString& path, bool notify = true);
  std::optional<QString> filePathFor(const QString& id) const;
  std::optional<QString> removeFilePath(const QString& id);
  void notifyChanged();

  bool isPathInsideMarketDirectory(const QString& path) const;
  bool isMarketBlueprint(const QString& id) const;
  bool isLocalBlueprint(const QString& id) const;
  std::vector<BlueprintDocumentPtr> marketBlueprints() const;
  std::vector<BlueprintDocumentPtr> localBlueprints() const;

 private:
  ObservableList<BlueprintDocumentPtr> documents_;
  QHash<QString, QString> filePaths_;
  ObservableValue<int> version_{0};
};

}  // namespace kw
