#include "pages/blueprint/property_panel/runtime/project_dropdown_row.h"

#include "kit/widgets/fields/input_widget.h"
#include "kit/widgets/text_widget.h"

#include <QVBoxLayout>

namespace kw {

namespace {

// The text rows' title look, so the column reads as one form.
TextWidgetOptions labelOptions(const QString& key) {
  return {.text = key, .color = KitColorRole::bodyText, .size = InputWidget::kTitleSize, .maxLines = 1,
          .softWrap = false, .overflow = TextOverflow::ellipsis};
}

}  // namespace

ProjectDropdownRow::ProjectDropdownRow(ProjectDropdownRowOptions options, QWidget* parent) : PropertyPanelBlock(parent) {
  setObjectName(QStringLiteral("project_dropdown_row_") + options.labelKey);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(static_cast<int>(InputWidget::kTitleGap));
  label_ = new TextWidget(labelOptions(options.labelKey), this);
  column->addWidget(label_);
  field_ = new RuntimeDropdownField(std::move(options.field), this);
  field_->setFixedHeight(RuntimeDropdownField::kHeight);
  column->addWidget(field_);
}

ProjectDropdownRow::~ProjectDropdownRow() = default;

void ProjectDropdownRow::setOptions(ProjectDropdownRowOptions options) {
  label_->setOptions(labelOptions(options.labelKey));
  field_->setOptions(std::move(options.field));
}

}  // namespace kw
