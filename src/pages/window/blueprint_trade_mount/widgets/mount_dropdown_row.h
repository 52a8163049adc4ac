/*
 * Joins the labelled row and the dropdown field under a single set of options, so an owner hands
 * over the label, value, items and action together.
 */
#pragma once

#include "pages/window/blueprint_trade_mount/widgets/mount_dropdown_field.h"
#include "pages/window/blueprint_trade_mount/widgets/mount_labeled_row.h"

namespace kw::detail {

struct MountDropdownRowOptions {
  QString labelKey;
  std::optional<QString> value{};
  QString displayText{};
  std::vector<AppDropdownItem> items{};
  KitAction<QString> onChanged{};

  bool operator==(const MountDropdownRowOptions&) const = default;
};

// A labelled select; enabled exactly when it has items.
class MountDropdownRow : public MountLabeledRow {
  Q_OBJECT
 public:
  explicit MountDropdownRow(MountDropdownRowOptions options, QWidget* parent = nullptr);

  void setOptions(MountDropdownRowOptions options);
  MountDropdownField* field() const { return field_; }

 private:
  static MountDropdownFieldOptions fieldOptions(MountDropdownRowOptions options);

  // Handed to setControl() in the constructor, which makes the row its parent; later options
  // update this same field.
  MountDropdownField* field_ = nullptr;
};

}  // namespace kw::detail
