/*
 * Builds the editor that suits a parameter's kind and reports what the user enters as text.
 * build() creates the widgets for one kind and ends in refresh(), which fills them from the
 * current option and value. setInputs() stores new inputs and rebuilds only when the kind differs;
 * otherwise it just refreshes. Edits from the toggle, colour button, dropdown and text field all
 * pass through report(), which leaves value_ alone, so the stored value changes only when the
 * owner calls setInputs().
 */
#include "pages/window/blueprint_trade_mount/widgets/mount_param_editor_tile.h"

#include "blueprint_core/models/blueprint_node_schema.h"
#include "kit/widgets/buttons/app_toggle_switch.h"
#include "kit/widgets/fields/input_focus_node.h"
#include "kit/widgets/fields/input_text_controller.h"
#include "kit/widgets/fields/input_widget.h"
#include "kit/widgets/text_widget.h"
#include "pages/blueprint/property_panel/panel_text_fields.h"
#include "pages/window/blueprint_trade_mount/widgets/mount_color_picker_button.h"
#include "pages/window/blueprint_trade_mount/widgets/mount_dropdown_field.h"
#include "pages/window/blueprint_trade_mount/widgets/mount_hint.h"
#include "pages/window/blueprint_trade_mount/widgets/mount_labeled_row.h"
#include "pages/window/blueprint_trade_mount/widgets/mount_param_setting_row.h"

#include <QVBoxLayout>

namespace kw::detail {
namespace {

constexpr double kItemTextSize = 11;

QString optionLabel(const BlueprintParamSchema& param, const QString& option) {
  const QString label = formatBlueprintSelectOptionLabel(option, param);
  // A blank label would leave an empty line in the menu, so it is shown as a dash.
  return label.trimmed().isEmpty() ? QStringLiteral("-") : label;
}

bool isTextField(BlueprintParamEditorKind kind) {
  return kind == BlueprintParamEditorKind::number || kind == BlueprintParamEditorKind::text;
}

}  // namespace

// The item's value is the raw option and only its text is the label, so a pick reports the option
// itself.
AppDropdownItem buildMountSelectDropdownItem(const BlueprintParamSchema& param, const QString& option) {
  const QString label = optionLabel(param, option);
  AppDropdownItem item{.value = Value(option), .text = label};
  // Captures copies, because the view may be built after the caller's param and option are gone.
  item.view = [param, option, label]() -> QWidget* {
    // A null preview means there is no icon for this option, and the label is shown instead.
    if (QWidget* icon = buildBlueprintShapeIconPreview(param, option)) return icon;
    return new TextWidget({.text = label,
                           .color = KitColorRole::strongText,
                           .size = kItemTextSize,
                           .maxLines = 1,
                           .softWrap = false,
                           .overflow = TextOverflow::ellipsis});
  };
  return item;
}

// The kind is read from option_ and not from the parameter, which has been moved from by then.
MountParamEditorTile::MountParamEditorTile(BlueprintProjectParameterOption option, Value value,
                                           KitAction<QString> onChanged, QWidget* parent)
    : KitWidget(parent),
      option_(std::move(option)),
      value_(std::move(value)),
      onChanged_(std::move(onChanged)),
      kind_(blueprintParamEditorKind(option_.param)) {
  setObjectName(QStringLiteral("mountParamTile_") + option_.id());
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(kGap);
  build();
}

MountParamEditorTile::~MountParamEditorTile() {
  // The field goes before the controller and focus node it shows.
  delete input_;
}

QString MountParamEditorTile::displayText() const { return formatBlueprintParamDisplayText(option_.param, value_); }

void MountParamEditorTile::report(const QString& text) const {
  const KitAction<QString> changed = onChanged_;  // the owner may rebuild the tile from inside it
  changed(text);
}

QString MountParamEditorTile::shownOption() const {
  // The empty result makes refresh() show the prompt to select.
  if (option_.param.options.isEmpty()) return {};
  return shownBlueprintParamValue(option_.param, displayText());
}

void MountParamEditorTile::setInputs(BlueprintProjectParameterOption option, Value value,
                                     KitAction<QString> onChanged) {
  // Worked out before the option is moved into the member.
  const BlueprintParamEditorKind kind = blueprintParamEditorKind(option.param);
  option_ = std::move(option);
  value_ = std::move(value);
  onChanged_ = std::move(onChanged);
  // For the same kind the widgets stay in place, so new inputs do not replace a field while it is
  // being edited. A rebuild needs no refresh() here, as build() ends with one.
  if (kind != kind_) {
    kind_ = kind;
    build();
    return;
  }
  refresh();
}

void MountParamEditorTile::build() {
  // Deferred: the old editor may be the one whose action is running.
  if (body_) body_->deleteLater();
  // Cleared so that refresh(), which tests these pointers, touches only the widgets of the present
  // kind and none that await deletion.
  settingRow_ = nullptr;
  toggle_ = nullptr;
  colorButton_ = nullptr;
  dropdown_ = nullptr;
  hint_ = nullptr;
  input_ = nullptr;
  label_ = nullptr;
  description_ = nullptr;

  // These two kinds are small enough to stand at the end of a setting row; the others get a column
  // with the label above and the description below.
  if (kind_ == BlueprintParamEditorKind::toggle || kind_ == BlueprintParamEditorKind::color) {
    QWidget* trailing = nullptr;
    if (kind_ == BlueprintParamEditorKind::toggle) {
      toggle_ = new AppToggleSwitch({.onChanged = [this](bool on) { report(on ? QStringLiteral("true") : QStringLiteral("false")); },
                                     .alignment = Qt::AlignRight | Qt::AlignVCenter});
      trailing = toggle_;
    } else {
      colorButton_ = new MountColorPickerButton(option_.param, value_, [this](const QString& text) { report(text); });
      trailing = colorButton_;
    }
    settingRow_ = new MountParamSettingRow(option_.label, trimmedDescription(), trailing);
    body_ = settingRow_;
  } else {
    auto* column = new QWidget;
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(kGap);
    // A catalog's label or description may still be a translation key.
    label_ = new TextWidget({.text = option_.label, .color = KitColorRole::strongText, .size = 12, .weight = 500});
    rows->addWidget(label_);
    if (kind_ == BlueprintParamEditorKind::noOptions) {
      hint_ = new MountHint(QStringLiteral("no_available_options"));
      rows->addWidget(hint_);
    } else if (kind_ == BlueprintParamEditorKind::select) {
      // Created empty; the refresh() at the end of build() gives it the value, the items and the
      // action.
      dropdown_ = new MountDropdownField({});
      rows->addWidget(dropdown_);
    } else {
      // Made on first need and kept through later rebuilds. When a number becomes a text, the same
      // controller is reused, and its text is brought up to date through refresh(), not here.
      if (!textController_) textController_ = std::make_unique<InputTextController>(displayText());
      if (!textFocusNode_) textFocusNode_ = std::make_unique<InputFocusNode>();
      const bool numeric = kind_ == BlueprintParamEditorKind::number;
      // Each edit is reported as it is typed; submitting reports the controller's whole text once
      // more, even if nothing has changed since.
      input_ = new InputWidget(
          {.type = InputWidgetType::textBorder,
           .controller = textController_.get(),
           .focusNode = textFocusNode_.get(),
           .onChanged = [this](const QString& text) { report(text); },
           .onSubmitted = [this](const QString&) { report(textController_ ? textController_->text() : QString()); },
           .keyboardType = numeric ? std::optional(InputKeyboardType::number(true, true)) : std::nullopt});
      rows->addWidget(input_);
    }
    description_ = new TextWidget({.text = trimmedDescription(),
                                   .color = KitColorRole::secondaryText,
                                   .size = MountLabeledRow::kLabelSize,
                                   .maxLines = 3,
                                   .overflow = TextOverflow::ellipsis});
    rows->addWidget(description_);
    body_ = column;
  }
  column_->addWidget(body_);
  // Must come last, once the widgets for this kind exist.
  refresh();
}

// Serves all kinds: each part runs only if its widget was built. Texts are compared first, so an
// equal one is not set again.
void MountParamEditorTile::refresh() {
  const QString display = displayText();
  if (settingRow_) settingRow_->setTexts(option_.label, trimmedDescription());
  if (label_ && label_->sourceText() != option_.label) label_->setSourceText(option_.label);
  if (description_) {
    const QString description = trimmedDescription();
    if (description_->sourceText() != description) description_->setSourceText(description);
    // A hidden widget takes no room in the layout, so an empty description leaves no gap below the
    // editor.
    description_->setVisible(!description.isEmpty());
  }
  if (toggle_) {
    AppToggleSwitchOptions look = toggle_->options();
    // Only the exact text "true" is shown as on; an empty or any other text is off.
    look.value = display == u"true";
    look.onChanged = [this](bool on) { report(on ? QStringLiteral("true") : QStringLiteral("false")); };
    toggle_->setOptions(std::move(look));
  }
  // The value goes in unformatted, unlike the display text used for the toggle and the text field.
  if (colorButton_) colorButton_->setValue(option_.param, value_, [this](const QString& text) { report(text); });
  if (dropdown_) {
    // An unknown value shows the first option, reported only once picked.
    const QString shown = shownOption();
    MountDropdownFieldOptions field{.onChanged = [this](const QString& picked) { report(picked); }, .enabled = true};
    // Empty when the parameter has no options; the field then has no value and shows the prompt.
    if (!shown.isEmpty()) {
      field.value = shown;
      field.displayText = formatBlueprintSelectOptionLabel(shown, option_.param);
      // No icon for the value: the select falls back to the text.
      field.preview = [param = option_.param, shown]() { return buildBlueprintShapeIconPreview(param, shown); };
    } else {
      field.displayText = QStringLiteral("please_select");
    }
    for (const QString& option : option_.param.options) {
      // Rebuilt from the parameter on each refresh, in the order of its options.
      field.items.push_back(buildMountSelectDropdownItem(option_.param, option));
    }
    dropdown_->setOptions(std::move(field));
  }
  // The controller and focus node outlive a change of kind, so their presence does not prove that
  // a text field is shown; the kind is tested as well.
  if (isTextField(kind_) && textController_ && textFocusNode_) {
    // The focus node goes along so that a text being typed is not replaced by the value coming
    // back from the owner.
    syncUnfocusedFieldText(*textController_, *textFocusNode_, display);
  }
}

}  // namespace kw::detail
