/*
 * Splits one set of options between the base row, which takes the label key, and the dropdown
 * field, which gets the rest through fieldOptions().
 */
#include "pages/window/blueprint_trade_mount/widgets/mount_dropdown_row.h"

namespace kw::detail {

MountDropdownRow::MountDropdownRow(MountDropdownRowOptions options, QWidget* parent)
    : MountLabeledRow(options.labelKey, {}, parent) {
  setObjectName(QStringLiteral("mountDropdownRow_") + options.labelKey);
  field_ = new MountDropdownField(fieldOptions(std::move(options)));
  setControl(field_);
}

void MountDropdownRow::setOptions(MountDropdownRowOptions options) {
  // The label key must be read first, because the next line moves the options away.
  setLabelKey(options.labelKey);
  field_->setOptions(fieldOptions(std::move(options)));
}

MountDropdownFieldOptions MountDropdownRow::fieldOptions(MountDropdownRowOptions options) {
  // Taken before the items are moved out below.
  const bool enabled = !options.items.empty();
  return {.value = std::move(options.value),
          .displayText = std::move(options.displayText),
          .items = std::move(options.items),
          .onChanged = std::move(options.onChanged),
          .enabled = enabled};
}

}  // namespace kw::detail
