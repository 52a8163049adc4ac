#pragma once

#include "blueprint_core/models/blueprint_node_instance.h"
#include "blueprint_core/models/blueprint_node_schema.h"
#include "pages/blueprint/property_panel/property_panel_block.h"

class QLabel;

namespace kw {

class ButtonWidget;
class NodeNoteEditor;
class PropertyPanelController;
class TextWidget;

// The selected node's identity: its type's title and description, the
// node and type ids to copy, its note and the delete button.
class PropertyNodeInfo : public PropertyPanelBlock {
  Q_OBJECT
 public:
  explicit PropertyNodeInfo(PropertyPanelController& panel, QWidget* parent = nullptr);
  ~PropertyNodeInfo() override;

  void showNode(const BlueprintNodeSchema& schema, const BlueprintNodeInstance& node);

  TextWidget* title() const { return title_; }
  TextWidget* description() const { return description_; }
  QLabel* nodeIdLine() const { return nodeId_; }
  QLabel* schemaIdLine() const { return schemaId_; }
  NodeNoteEditor* noteEditor() const { return note_; }
  ButtonWidget* deleteButton() const { return delete_; }

 private:
  PropertyPanelController* panel_;
  TextWidget* title_ = nullptr;
  TextWidget* description_ = nullptr;
  QLabel* nodeId_ = nullptr;
  QLabel* schemaId_ = nullptr;
  NodeNoteEditor* note_ = nullptr;
  ButtonWidget* delete_ = nullptr;
};

}  // namespace kw
