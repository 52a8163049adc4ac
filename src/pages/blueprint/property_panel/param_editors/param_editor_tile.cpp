#include "pages/blueprint/property_panel/param_editors/param_editor_tile.h"

#include "kit/widgets/text_widget.h"
#include "pages/blueprint/property_panel/blueprint_param_texts.h"
#include "pages/blueprint/property_panel/blueprint_param_value_editor.h"

#include <QVBoxLayout>

namespace kw {

namespace {

constexpr int kTileGap = 6;

// A node's plain text field hands its text over on every change only; an
// integer's keyboard offers a point, the typed text decides.
constexpr BlueprintParamValueEditorStyle kTileStyle{.textSubmitsOnEnter = false, .integerTakesDecimalPoint = true};

}  // namespace

Value ParamEditorTile::currentValue(const BlueprintParamSchema& param, const Value& params) {
  if (params.contains(param.key)) {
    Value stored = params.value(param.key);
    if (!stored.isNull()) return stored;
  }
  return param.defaultValue;
}

ParamEditorTile::ParamEditorTile(BlueprintParamSchema param, const Value& value, ChangeAction onChanged,
                                 QWidget* parent)
    : PropertyPanelBlock(parent), param_(std::move(param)), onChanged_(std::move(onChanged)) {
  setObjectName(QStringLiteral("param_tile_") + param_.key);
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(kTileGap);
  label_ = new TextWidget({.text = param_.label,
                           .literal = true,
                           .color = KitColorRole::strongText,
                           .size = 12,
                           .weight = QFont::Medium,
                           .maxLines = 1,
                           .softWrap = false,
                           .overflow = TextOverflow::ellipsis},
                          this);
  column_->addWidget(label_);
  editor_ = new BlueprintParamValueEditor(param_, value, submitAction(), kTileStyle, this);
  column_->addWidget(editor_);
  updateHelp();
}

ParamEditorTile::~ParamEditorTile() = default;

void ParamEditorTile::showParam(BlueprintParamSchema param, const Value& value, ChangeAction onChanged) {
  param_ = std::move(param);
  onChanged_ = std::move(onChanged);
  if (label_->sourceText() != param_.label) label_->setSourceText(param_.label);
  editor_->setValue(param_, value, submitAction());
  updateHelp();
}

BlueprintParamEditorKind ParamEditorTile::kind() const { return editor_->kind(); }
InputWidget* ParamEditorTile::input() const { return editor_->textField(); }
AppToggleSwitch* ParamEditorTile::toggle() const { return editor_->toggle(); }
RuntimeDropdownField* ParamEditorTile::dropdown() const { return editor_->dropdown(); }
BlueprintColorEditorField* ParamEditorTile::colorField() const { return editor_->colorField(); }

KitAction<QString> ParamEditorTile::submitAction() {
  return [this](const QString& text) {
    // The action may rebuild this tile; keep the closure alive through the call.
    const ChangeAction action = onChanged_;
    if (action) action(text);
  };
}

void ParamEditorTile::updateHelp() {
  const QString help = resolveBlueprintParamHelpText(param_, blueprintParamShownText(param_, editor_->value()));
  // Most parameters have no help line: it is made on first need.
  if (!help_ && help.isEmpty()) return;
  if (!help_) {
    help_ = new TextWidget({.literal = true, .color = KitColorRole::secondaryText, .size = 11}, this);
    column_->addWidget(help_);
  }
  if (help_->sourceText() != help) help_->setSourceText(help);
  help_->setVisible(!help.isEmpty());
}

}  // namespace kw
