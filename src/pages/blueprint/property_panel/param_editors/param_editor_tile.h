#pragma once

#include "blueprint_core/models/blueprint_node_schema.h"
#include "foundation/value.h"
#include "kit/widgets/kit_action.h"
#include "kit/widgets/kit_widget.h"
#include "pages/blueprint/property_panel/blueprint_param_texts.h"
#include "pages/blueprint/property_panel/property_panel_block.h"

#include <QString>

#include <functional>

class QVBoxLayout;

namespace kw {

class AppToggleSwitch;
class BlueprintColorEditorField;
class BlueprintParamValueEditor;
class InputWidget;
class RuntimeDropdownField;
class TextWidget;

// One parameter: its label, the editor for its type and the help line.
// The editor lives as long as the tile, so a rebuild keeps what is being
// typed.
class ParamEditorTile : public PropertyPanelBlock {
  Q_OBJECT
 public:
  using ChangeAction = std::function<void(const QString&)>;

  // The node's stored value for the key, else the default for a missing or null one.
  static Value currentValue(const BlueprintParamSchema& param, const Value& params);

  ParamEditorTile(BlueprintParamSchema param, const Value& value, ChangeAction onChanged, QWidget* parent = nullptr);
  ~ParamEditorTile() override;

  // A rebuild with the parameter's current value.
  void showParam(BlueprintParamSchema param, const Value& value, ChangeAction onChanged);

  BlueprintParamEditorKind kind() const;
  const BlueprintParamSchema& param() const { return param_; }
  BlueprintParamValueEditor* editor() const { return editor_; }
  InputWidget* input() const;
  AppToggleSwitch* toggle() const;
  RuntimeDropdownField* dropdown() const;
  BlueprintColorEditorField* colorField() const;
  TextWidget* helpLine() const { return help_; }  // null until a help text shows

 private:
  KitAction<QString> submitAction();
  void updateHelp();

  BlueprintParamSchema param_;
  ChangeAction onChanged_;
  TextWidget* label_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  BlueprintParamValueEditor* editor_ = nullptr;
  TextWidget* help_ = nullptr;
};

}  // namespace kw
