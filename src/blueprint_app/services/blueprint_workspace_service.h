#pragma once

#include "blueprint_core/models/blueprint_document.h"
#include "foundation/observable.h"
#include "foundation/service_registry.h"

namespace kw {

// The user's blueprint workspace. Created without arguments; the workspace
// itself comes with the blueprint editor, so both lists stay empty until
// then. Each list notifies after every change.
class BlueprintWorkspaceService : public Service {
 public:
  static BlueprintWorkspaceService& to() { return find<BlueprintWorkspaceService>(); }

  // The user's own blueprints and the installed market ones.
  ObservableList<BlueprintDocument>& localDocuments() { return localDocuments_; }
  ObservableList<BlueprintDocument>& marketDocuments() { return marketDocuments_; }

 private:
  ObservableList<BlueprintDocument> localDocuments_;
  ObservableList<BlueprintDocument> marketDocuments_;
};

}  // namespace kw
