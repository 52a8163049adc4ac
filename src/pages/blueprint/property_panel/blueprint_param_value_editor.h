#pragma once

#include "blueprint_core/models/blueprint_node_schema.h"
#include "foundation/value.h"
#include "kit/widgets/kit_action.h"
#include "pages/blueprint/property_panel/blueprint_param_texts.h"
#include "pages/blueprint/property_panel/property_panel_block.h"

#include <QString>

#include <memory>

namespace kw {

class AppToggleSwitch;
class BlueprintColorEditorField;
class InputFocusNode;
class InputTextController;
class InputWidget;
class RuntimeDropdownField;
class TextWidget;

// What an editor shows for a value: its display text, a switch as "true"
// or "false", an unknown option as the first one.
QString blueprintParamShownText(const BlueprintParamSchema& param, const Value& value);

// Where the node's and the project's editors of a value differ.
struct BlueprintParamValueEditorStyle {
  bool textSubmitsOnEnter = true;        // a plain text field hands its text over again on Enter
  bool integerTakesDecimalPoint = false;  // the keyboard of an integer offers a point
};

// The editor of one parameter value, by its type: a switch, an option list
// (or a notice without options), a number or text field, or the colour
// field. Every change goes to the action at once (the controller stores only
// what parses); a rebuild never overwrites a focused field.
class BlueprintParamValueEditor : public PropertyPanelBlock {
  Q_OBJECT
 public:
  BlueprintParamValueEditor(BlueprintParamSchema param, Value value, KitAction<QString> onValue,
                            BlueprintParamValueEditorStyle style = {}, QWidget* parent = nullptr);
  ~BlueprintParamValueEditor() override;

  // A rebuild with the parameter's current value; another type gets a new editor.
  void setValue(BlueprintParamSchema param, Value value, KitAction<QString> onValue);

  BlueprintParamEditorKind kind() const { return kind_; }
  const BlueprintParamSchema& param() const { return param_; }
  const Value& value() const { return value_; }
  AppToggleSwitch* toggle() const { return toggle_; }
  TextWidget* toggleText() const { return toggleText_; }
  RuntimeDropdownField* dropdown() const { return dropdown_; }
  TextWidget* noOptionsText() const { return noOptionsText_; }
  InputWidget* textField() const { return textField_; }
  BlueprintColorEditorField* colorField() const { return colorField_; }
  // The number or text field's text and focus; null for the other kinds.
  InputTextController* textController() const { return textController_.get(); }
  InputFocusNode* textFocusNode() const { return textFocusNode_.get(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void build();
  void sync();
  void submitCurrentText();

  BlueprintParamSchema param_;
  Value value_;
  KitAction<QString> onValue_;
  BlueprintParamValueEditorStyle style_;
  BlueprintParamEditorKind kind_;
  std::unique_ptr<InputTextController> textController_;
  std::unique_ptr<InputFocusNode> textFocusNode_;
  AppToggleSwitch* toggle_ = nullptr;
  TextWidget* toggleText_ = nullptr;
  RuntimeDropdownField* dropdown_ = nullptr;
  TextWidget* noOptionsText_ = nullptr;
  InputWidget* textField_ = nullptr;
  BlueprintColorEditorField* colorField_ = nullptr;
};

}  // namespace kw
