#include "pages/blueprint/property_panel/runtime/runtime_dropdown_field.h"

namespace kw {

RuntimeDropdownField::RuntimeDropdownField(RuntimeDropdownFieldOptions options, QWidget* parent)
    : KitWidget(parent), options_(std::move(options)) {}

RuntimeDropdownField::~RuntimeDropdownField() = default;

void RuntimeDropdownField::setOptions(RuntimeDropdownFieldOptions options) { options_ = std::move(options); }

AppDropdownItem buildBlueprintDropdownItem(const BlueprintParamSchema&, const QString& option) {
  return {.value = Value(option), .text = option};
}

}  // namespace kw
