#pragma once
// The list layout shared by the expression variable editor and the chart
// table item editor: a heading with an add button, one row per port (a
// badge, a text field and a remove button) and a muted hint under them.

#include "blueprint_core/models/blueprint_node_instance.h"
#include "blueprint_core/models/blueprint_node_schema.h"
#include "kit/widgets/kit_widget.h"
#include "pages/blueprint/property_panel/property_panel_block.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class QVBoxLayout;

namespace kw {

class ButtonWidget;
class InputFocusNode;
class InputTextController;
class InputWidget;
class PropertyPanelController;
class TextWidget;

// The fixed texts of one kind of list (translation keys).
struct DynamicPortListTexts {
  QString title;
  QString addButton;
  QString removeTooltip;
  QString hint;
};

// One row as the document now holds it.
struct DynamicPortRow {
  QString rowKey;  // node id + ":" + port key: a row keeps its field while the key stays
  QString badge;   // shown as written
  QString hint;    // shown as written while the field is empty
  QString text;    // the stored text the field follows
  std::function<void(const QString&)> onChanged;  // every edit by the user, with the whole text
  std::function<void()> onRemove;
};

class DynamicPortRowWidget;

// How a node's ports become rows: the parameter each row edits (stored
// trimmed), the row's text, its badge and hint, the add and remove actions
// and the most rows a node may have.
struct DynamicPortListRules {
  QString (*paramKeyFor)(const QString& portKey);
  QString (*textFor)(const BlueprintNodeInstance& node, const QString& portKey);
  QString (*badgeFor)(const BlueprintPortSchema& port);
  void (PropertyPanelController::*add)(const QString& nodeId);
  void (PropertyPanelController::*remove)(const QString& portKey, const QString& nodeId);
  int maxRows;
};

class DynamicPortListEditor : public PropertyPanelBlock {
  Q_OBJECT
 public:
  DynamicPortListEditor(DynamicPortListTexts texts, QWidget* parent = nullptr);
  ~DynamicPortListEditor() override;

  // Rows in order; rows whose key went away are discarded with their field.
  // `canAdd` enables the add button, `canRemove` every remove button.
  void showRows(std::vector<DynamicPortRow> rows, bool canAdd, bool canRemove, std::function<void()> onAdd);

  // One row per port, keyed node id + ":" + port key.
  void showPorts(PropertyPanelController& panel, const BlueprintNodeInstance& node,
                 const BlueprintPortSchemaList& ports, const DynamicPortListRules& rules);

  ButtonWidget* addButton() const { return add_; }
  std::vector<DynamicPortRowWidget*> rows() const { return shown_; }
  DynamicPortRowWidget* rowByKey(const QString& rowKey) const;

 private:
  ButtonWidget* add_ = nullptr;
  QVBoxLayout* rowsColumn_ = nullptr;
  std::function<void()> onAdd_;
  DynamicPortListTexts texts_;
  std::unordered_map<QString, DynamicPortRowWidget*> rowsByKey_;
  std::vector<DynamicPortRowWidget*> shown_;
};

class DynamicPortRowWidget : public PropertyPanelBlock {
  Q_OBJECT
 public:
  DynamicPortRowWidget(const DynamicPortRow& row, const QString& removeTooltip, QWidget* parent = nullptr);
  ~DynamicPortRowWidget() override;

  // A rebuild: a focused field keeps its text.
  void showRow(DynamicPortRow row, bool canRemove);

  InputWidget* field() const { return field_; }
  ButtonWidget* removeButton() const { return remove_; }
  TextWidget* badge() const { return badge_; }
  InputTextController& controller() const { return *controller_; }
  InputFocusNode& focusNode() const { return *focus_; }

 private:
  std::unique_ptr<InputTextController> controller_;
  std::unique_ptr<InputFocusNode> focus_;
  TextWidget* badge_ = nullptr;
  InputWidget* field_ = nullptr;
  ButtonWidget* remove_ = nullptr;
  DynamicPortRow row_;
};

}  // namespace kw
