#pragma once

#include "blueprint_core/models/blueprint_node_schema.h"
#include "kit/widgets/kit_action.h"
#include "kit/widgets/kit_widget.h"
#include "kit/widgets/menus/app_dropdown.h"

#include <QString>

#include <optional>
#include <vector>

namespace kw {

struct RuntimeDropdownFieldOptions {
  std::optional<QString> value{};  // none: the display text shows dimmed
  QString displayText{};           // shown as written (already translated)
  std::vector<AppDropdownItem> items{};  // each item's value is its option text
  KitAction<QString> onSelected{};       // the picked option, only while enabled
  // Shown in place of the display text; built again with each update.
  KitFunction<QWidget*()> leading{};
  bool enabled = true;
};

// The panel's option list field: a 32-pixel box with the current option and
// a turning arrow that opens the kit's dropdown menu.
class RuntimeDropdownField : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 32;

  explicit RuntimeDropdownField(RuntimeDropdownFieldOptions options, QWidget* parent = nullptr);
  ~RuntimeDropdownField() override;

  void setOptions(RuntimeDropdownFieldOptions options);
  const RuntimeDropdownFieldOptions& options() const { return options_; }
  bool isMenuOpen() const { return menuOpen_; }
  AppDropdown* dropdown() const { return dropdown_; }

 private:
  RuntimeDropdownFieldOptions options_;
  bool menuOpen_ = false;
  AppDropdown* dropdown_ = nullptr;
};

// One row of a parameter's option menu: the shape icon when the option has
// one, else its shown text with its note under it.
AppDropdownItem buildBlueprintDropdownItem(const BlueprintParamSchema& param, const QString& option);

}  // namespace kw
