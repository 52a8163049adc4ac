#include "pages/blueprint/property_panel/runtime/project_text_rows.h"

#include "kit/widgets/fields/input_focus_node.h"
#include "kit/widgets/fields/input_text_controller.h"
#include "kit/widgets/fields/input_widget.h"
#include "pages/blueprint/property_panel/panel_text_fields.h"

#include <QVBoxLayout>

namespace kw {

ProjectTextRowLook projectTextRowLook(ProjectTextRowKind kind) {
  switch (kind) {
    case ProjectTextRowKind::name:
      return {QStringLiteral("name"), QStringLiteral("enter_blueprint_name")};
    case ProjectTextRowKind::version:
      return {QStringLiteral("blueprint_version"), QStringLiteral("0.1.0")};
    case ProjectTextRowKind::author:
      return {QStringLiteral("author"), QStringLiteral("optional_hint")};
    case ProjectTextRowKind::description:
      return {QStringLiteral("description"), QStringLiteral("strategy_description_hint"), 3, 5};
  }
  return {};
}

ProjectTextEditorRow::ProjectTextEditorRow(ProjectTextRowKind kind, const QString& value, Submit submit,
                                           QWidget* parent)
    : PropertyPanelBlock(parent),
      kind_(kind),
      value_(value),
      controller_(std::make_unique<InputTextController>(value)),
      focus_(std::make_unique<InputFocusNode>()) {
  setObjectName(QStringLiteral("project_text_row_") + projectTextRowLook(kind).labelKey);
  submit_ = std::make_unique<DelayedTextSubmit>(*controller_, *focus_, value, std::move(submit));

  const ProjectTextRowLook look = projectTextRowLook(kind);
  const bool multiLine = look.maxLines > 1;
  InputWidgetOptions options;
  options.type = InputWidgetType::textBorder;
  options.controller = controller_.get();
  options.focusNode = focus_.get();
  options.title = look.labelKey;
  options.hintText = look.hintText;
  options.minLines = look.minLines;
  options.maxLines = look.maxLines;
  options.onChanged = [this](const QString&) { submit_->textChanged(); };
  // Enter in the description is a line break, never a hand-over.
  if (!multiLine) options.onSubmitted = [this](const QString&) { submit_->submit(); };

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  field_ = new InputWidget(std::move(options), this);
  column->addWidget(field_);
}

ProjectTextEditorRow::~ProjectTextEditorRow() {
  // The farewell hand-over reads the field's text; then the field goes
  // before the controller and focus node it shows.
  submit_.reset();
  delete field_;
}

void ProjectTextEditorRow::setValue(const QString& value) {
  if (value == value_) return;
  value_ = value;
  submit_->setLastSubmitted(value.trimmed());
  syncUnfocusedFieldText(*controller_, *focus_, value);
}


}  // namespace kw
