#pragma once

#include "kit/widgets/kit_action.h"
#include "kit/widgets/kit_widget.h"
#include "pages/blueprint/property_panel/blueprint_param_texts.h"
#include "pages/blueprint/property_panel/property_panel_block.h"
#include "pages/blueprint/index/blueprint_project_parameter_option.h"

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

// How an exposed parameter's value is edited.
using ProjectParameterEditorKind = BlueprintParamEditorKind;

// What the editor shows for the option's value: the value's display text, a
// switch as "true" or "false", an unknown option as the first one.
QString projectParameterDisplayText(const BlueprintProjectParameterOption& option);

// The value editor of one exposed parameter, by its type. Every change goes
// to the action at once (the controller stores only what parses).
class ProjectParameterValueEditor : public PropertyPanelBlock {
  Q_OBJECT
 public:
  ProjectParameterValueEditor(BlueprintProjectParameterOption option, KitAction<QString> onValue,
                              QWidget* parent = nullptr);
  ~ProjectParameterValueEditor() override;

  // A rebuild with the option's current value; an unfocused text field
  // takes the stored value's text.
  void setOption(BlueprintProjectParameterOption option, KitAction<QString> onValue);

  ProjectParameterEditorKind kind() const { return kind_; }
  const BlueprintProjectParameterOption& option() const { return option_; }
  AppToggleSwitch* toggle() const { return toggle_; }
  TextWidget* toggleText() const { return toggleText_; }
  RuntimeDropdownField* dropdown() const { return dropdown_; }
  TextWidget* noOptionsText() const { return noOptionsText_; }
  InputWidget* textField() const { return textField_; }
  BlueprintColorEditorField* colorField() const { return colorField_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void build();
  void sync();
  void submitCurrentText();

  BlueprintProjectParameterOption option_;
  KitAction<QString> onValue_;
  ProjectParameterEditorKind kind_;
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
