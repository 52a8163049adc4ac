#pragma once

#include "foundation/value.h"
#include "kit/widgets/kit_action.h"
#include "kit/widgets/kit_widget.h"
#include "kit/widgets/menus/app_dropdown.h"
#include "pages/blueprint/index/project/blueprint_project_parameter_option.h"
#include "pages/blueprint/property_panel/blueprint_param_texts.h"

#include <QPointer>
#include <QString>

#include <memory>

class QVBoxLayout;

namespace kw {

class AppToggleSwitch;
class InputFocusNode;
class InputTextController;
class InputWidget;
class TextWidget;

namespace detail {

class MountColorPickerButton;
class MountDropdownField;
class MountHint;
class MountParamSettingRow;

// A select's menu row for one option: the shape's icon when the parameter
// is a shape and the option names one, else the option's label (translated
// when it is a key), "-" when that is blank.
AppDropdownItem buildMountSelectDropdownItem(const BlueprintParamSchema& param, const QString& option);

// One exposed parameter of the mount's blueprint with the editor its type
// asks for: a switch, a colour button, a select (or a note without
// options), or a text field for numbers and texts. Every change leaves as
// text through one action; the editor parses and stores it. A rebuild never
// overwrites a focused text field.
class MountParamEditorTile : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kGap = 6;

  MountParamEditorTile(BlueprintProjectParameterOption option, Value value, KitAction<QString> onChanged,
                       QWidget* parent = nullptr);
  ~MountParamEditorTile() override;

  // A rebuild with the parameter's current value.
  void setInputs(BlueprintProjectParameterOption option, Value value, KitAction<QString> onChanged);

  const BlueprintProjectParameterOption& option() const { return option_; }
  BlueprintParamEditorKind kind() const { return kind_; }
  // The current value's display text.
  QString displayText() const;

  // The parts of the kind shown; null for the others.
  AppToggleSwitch* toggle() const { return toggle_; }
  MountColorPickerButton* colorButton() const { return colorButton_; }
  MountDropdownField* dropdown() const { return dropdown_; }
  MountHint* noOptionsHint() const { return hint_; }
  InputWidget* input() const { return input_; }
  InputTextController* textController() const { return textController_.get(); }
  InputFocusNode* textFocusNode() const { return textFocusNode_.get(); }
  TextWidget* label() const { return label_; }
  TextWidget* description() const { return description_; }
  MountParamSettingRow* settingRow() const { return settingRow_; }

 private:
  void build();
  void refresh();
  void report(const QString& text) const;
  QString shownOption() const;
  QString trimmedDescription() const { return option_.description.trimmed(); }

  BlueprintProjectParameterOption option_;
  Value value_;
  KitAction<QString> onChanged_;
  BlueprintParamEditorKind kind_;
  std::unique_ptr<InputTextController> textController_;
  std::unique_ptr<InputFocusNode> textFocusNode_;
  QVBoxLayout* column_ = nullptr;
  QPointer<QWidget> body_;
  MountParamSettingRow* settingRow_ = nullptr;
  AppToggleSwitch* toggle_ = nullptr;
  MountColorPickerButton* colorButton_ = nullptr;
  MountDropdownField* dropdown_ = nullptr;
  MountHint* hint_ = nullptr;
  InputWidget* input_ = nullptr;
  TextWidget* label_ = nullptr;
  TextWidget* description_ = nullptr;
};

}  // namespace detail
}  // namespace kw
