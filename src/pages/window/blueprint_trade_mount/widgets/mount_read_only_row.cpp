#include "pages/window/blueprint_trade_mount/widgets/mount_read_only_row.h"

#include "kit/widgets/fields/input_text_controller.h"
#include "kit/widgets/fields/input_widget.h"

namespace kw::detail {

MountReadOnlyRow::MountReadOnlyRow(MountReadOnlyRowOptions options, QWidget* parent)
    : MountLabeledRow(options.labelKey, placementFor(options), parent),
      options_(std::move(options)),
      controller_(std::make_unique<InputTextController>(options_.value)) {
  setObjectName(QStringLiteral("mountReadOnlyRow_") + options_.labelKey);
  field_ = new InputWidget({.type = InputWidgetType::textBorder, .controller = controller_.get()});
  applyField();
  setControl(field_);
}

MountReadOnlyRow::~MountReadOnlyRow() {
  // The field goes before the controller it shows.
  delete field_;
}

void MountReadOnlyRow::setOptions(MountReadOnlyRowOptions options) {
  const QString previous = options_.value;
  options_ = std::move(options);
  setLabelKey(options_.labelKey);
  setLabelPlacement(placementFor(options_));
  if (options_.value != previous && options_.value != controller_->text()) controller_->setText(options_.value);
  applyField();
}

MountLabeledRow::LabelPlacement MountReadOnlyRow::placementFor(const MountReadOnlyRowOptions& options) {
  if (options.maxLines > 1) return {.top = true, .offset = kTopLabelOffset};
  return {};
}

void MountReadOnlyRow::applyField() {
  InputWidgetOptions field = field_->options();
  field.readOnly = true;
  field.enableHoverHighlight = true;
  field.minLines = options_.minLines;
  field.maxLines = options_.maxLines;
  if (field != field_->options()) field_->setOptions(std::move(field));
  updateGeometry();
}

}  // namespace kw::detail
