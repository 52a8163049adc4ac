#pragma once

#include "blueprint_core/models/blueprint_node_schema.h"
#include "foundation/value.h"
#include "kit/widgets/kit_widget.h"
#include "pages/blueprint/property_panel/blueprint_param_texts.h"
#include "pages/blueprint/property_panel/property_panel_block.h"

#include <QString>

#include <functional>
#include <memory>

class QVBoxLayout;

namespace kw {

class AppToggleSwitch;
class BlueprintColorEditorField;
class InputFocusNode;
class InputTextController;
class InputWidget;
class RuntimeDropdownField;
class TextWidget;

// One parameter: its label, the editor for its type and the help line.
// The text controller and focus node live as long as the tile, so a
// rebuild keeps what is being typed.
class ParamEditorTile : public PropertyPanelBlock {
  Q_OBJECT
 public:
  using ChangeAction = std::function<void(const QString&)>;

  // Which editor a parameter gets.
  using EditorKind = BlueprintParamEditorKind;
  static EditorKind editorKindFor(const BlueprintParamSchema& param);

  // The node's stored value for the key, else the default for a missing or null one.
  static Value currentValue(const BlueprintParamSchema& param, const Value& params);
  static QString displayTextForValue(const BlueprintParamSchema& param, const Value& value);

  ParamEditorTile(BlueprintParamSchema param, const Value& value, ChangeAction onChanged, QWidget* parent = nullptr);
  ~ParamEditorTile() override;

  // A rebuild with the parameter's current value.
  void showParam(BlueprintParamSchema param, const Value& value, ChangeAction onChanged);

  EditorKind kind() const { return kind_; }
  const BlueprintParamSchema& param() const { return param_; }
  InputWidget* input() const { return input_; }
  AppToggleSwitch* toggle() const { return toggle_; }
  RuntimeDropdownField* dropdown() const { return dropdown_; }
  BlueprintColorEditorField* colorField() const { return color_; }
  TextWidget* helpLine() const { return help_; }  // null until a help text shows
  InputTextController& controller() const { return *controller_; }
  InputFocusNode& focusNode() const { return *focus_; }

 private:
  void buildEditor();
  void updateEditor();
  void submitCurrentText(const QString& text);

  BlueprintParamSchema param_;
  Value value_;
  QString displayText_;
  ChangeAction onChanged_;
  EditorKind kind_;
  std::unique_ptr<InputTextController> controller_;
  std::unique_ptr<InputFocusNode> focus_;

  TextWidget* label_ = nullptr;
  QWidget* editor_ = nullptr;  // the editor, or the switch's row
  QVBoxLayout* column_ = nullptr;
  InputWidget* input_ = nullptr;
  AppToggleSwitch* toggle_ = nullptr;
  TextWidget* toggleText_ = nullptr;
  RuntimeDropdownField* dropdown_ = nullptr;
  BlueprintColorEditorField* color_ = nullptr;
  TextWidget* help_ = nullptr;
};

}  // namespace kw
