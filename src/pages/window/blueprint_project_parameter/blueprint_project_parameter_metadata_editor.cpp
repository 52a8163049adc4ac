#include "pages/window/blueprint_project_parameter/blueprint_project_parameter_metadata_editor.h"

#include "common/i18n/translation.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/dialogs/app_dialog.h"
#include "kit/widgets/dialogs/dialog_route.h"
#include "kit/widgets/fields/input_focus_node.h"
#include "kit/widgets/fields/input_text_controller.h"
#include "kit/widgets/fields/input_widget.h"
#include "kit/widgets/text_widget.h"
#include "pages/blueprint/property_panel/property_panel_controller.h"
#include "pages/window/blueprint_project_parameter/project_parameter_node_group.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace kw {

namespace {

constexpr double kButtonHeight = 32;
constexpr double kButtonTextSize = 11;

TextWidget* caption(const QString& key, QWidget* parent) {
  return new TextWidget({.text = key, .color = KitColorRole::secondaryText, .size = 11}, parent);
}

InputWidgetOptions metadataField(InputTextController* controller, InputFocusNode* focus, const QString& hint,
                                 int lines) {
  return {.type = InputWidgetType::textBorder,
          .controller = controller,
          .focusNode = focus,
          .hintText = hint,
          .obscureText = false,
          .readOnly = false,
          .maxLines = lines,
          .minLines = lines,
          .enableHoverHighlight = true};
}

}  // namespace

BlueprintProjectParameterMetadataEditor::BlueprintProjectParameterMetadataEditor(BlueprintProjectParameterOption option,
                                                                                 Save onSave, QWidget* parent)
    : KitWidget(parent), option_(std::move(option)), onSave_(std::move(onSave)) {
  setObjectName(QStringLiteral("projectParameterMetadataEditor"));
  labelController_ = new InputTextController(option_.label, this);
  descriptionController_ = new InputTextController(option_.description, this);
  labelFocus_ = new InputFocusNode(this);
  descriptionFocus_ = new InputFocusNode(this);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  column->setSpacing(6);
  column->addWidget(caption(QStringLiteral("title"), this));
  labelField_ = new InputWidget(metadataField(labelController_, labelFocus_, option_.param.label, 1), this);
  labelField_->setObjectName(QStringLiteral("projectParameterLabelField"));
  column->addWidget(labelField_);
  column->addSpacing(12);
  column->addWidget(caption(QStringLiteral("description"), this));
  descriptionField_ =
      new InputWidget(metadataField(descriptionController_, descriptionFocus_, option_.param.description, 4), this);
  descriptionField_->setObjectName(QStringLiteral("projectParameterDescriptionField"));
  column->addWidget(descriptionField_);
  column->addStretch(1);

  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(15);
  buttons->addStretch(1);
  cancel_ = new ButtonWidget(ButtonWidget::secondary(QStringLiteral("cancel"), [this] { close(); },
                                                     {.height = kButtonHeight, .textSize = kButtonTextSize}),
                             this);
  buttons->addWidget(cancel_);
  save_ = new ButtonWidget(
      ButtonWidget::primary(QStringLiteral("save"),
                            {.onTap = [this] { save(); }, .height = kButtonHeight, .textSize = kButtonTextSize}),
      this);
  buttons->addWidget(save_);
  column->addLayout(buttons);
}

void BlueprintProjectParameterMetadataEditor::save() {
  // Trimming and the blank-label rule belong to the editor controller.
  const QString label = labelController_->text();
  const QString description = descriptionController_->text();
  QPointer<BlueprintProjectParameterMetadataEditor> self(this);
  if (onSave_) onSave_(label, description);
  if (self) close();
}

void BlueprintProjectParameterMetadataEditor::close() {
  if (DialogRoute* route = DialogRoute::of(this)) route->close();
}

QCoro::Task<void> BlueprintProjectParameterMetadataEditor::show(QWidget* context, PropertyPanelController& panel,
                                                                BlueprintProjectParameterOption option) {
  const BlueprintProjectParameterOption shown = latestProjectParameterOption(panel, option);
  auto* editor = new BlueprintProjectParameterMetadataEditor(
      shown, [panel = &panel, option](const QString& label, const QString& description) {
        panel->updateProjectParameterPresentation(latestProjectParameterOption(*panel, option), label, description);
      });
  const QString title = kw::tr(QStringLiteral("edit")) + u' ' + kw::tr(QStringLiteral("custom_parameters"));
  auto dialog = AppDialog::show<bool>(context, editor, title, kWidth,
                                      {.barrierDismissible = true, .draggable = true, .height = kHeight});
  co_await std::move(dialog);
}

}  // namespace kw
