#include "pages/blueprint/property_panel/param_editors/blueprint_color_editor_field.h"

namespace kw {

QColor resolveBlueprintEditorColor(const BlueprintParamSchema&, const Value&) { return QColor::fromRgba(0xFFFF5714); }

BlueprintColorEditorField::BlueprintColorEditorField(BlueprintParamSchema param, Value value,
                                                     KitAction<QString> onChanged, QWidget* parent)
    : KitWidget(parent), param_(std::move(param)), value_(std::move(value)), onChanged_(std::move(onChanged)) {}

BlueprintColorEditorField::~BlueprintColorEditorField() = default;

void BlueprintColorEditorField::setValue(BlueprintParamSchema param, Value value, KitAction<QString> onChanged) {
  param_ = std::move(param);
  value_ = std::move(value);
  onChanged_ = std::move(onChanged);
}

}  // namespace kw
