#pragma once

#include "foundation/service_registry.h"
#include "pages/blueprint/index/controller/blueprint_controller.h"

namespace kw {

// The node panel's controller: no state of its own; the search text and
// the category filter are the editor's.
class NodePanelController : public Service {
 public:
  explicit NodePanelController(BlueprintController& editor) : editor_(&editor) {}

  BlueprintController& editor() const { return *editor_; }
  std::vector<std::pair<BlueprintNodeCategory, BlueprintNodeSchemaList>> groupedNodes() const {
    return editor_->groupedNodeSchemas();
  }
  void setKeyword(const QString& text) { editor_->setNodeSearchKeyword(text); }
  void setCategory(std::optional<BlueprintNodeCategory> category) { editor_->setNodeCategoryFilter(category); }
  // At the centre of the visible canvas.
  void addNode(const BlueprintNodeSchema& schema) {
    editor_->addNodeFromSchema(schema, editor_->resolveCurrentCanvasCenter());
  }

 private:
  BlueprintController* editor_;
};

}  // namespace kw
