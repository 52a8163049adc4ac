#pragma once

#include "blueprint_core/models/blueprint_node_schema.h"
#include "foundation/value.h"
#include "kit/widgets/kit_action.h"
#include "kit/widgets/kit_widget.h"

#include <QColor>
#include <QString>

namespace kw {

class ButtonWidget;
class ColorPickerDropdown;
class TextWidget;

namespace detail {
class BlueprintColorTrigger;
}

// The colour shown for a colour parameter: the value's colour, else the
// default's, else the accent.
QColor resolveBlueprintEditorColor(const BlueprintParamSchema& param, const Value& value);

// A colour parameter's field: swatch, text and arrow opening the kit's
// colour picker; a clear button while it holds a value. The action gets
// "#AARRGGBB", or the empty text when cleared.
class BlueprintColorEditorField : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 32;

  BlueprintColorEditorField(BlueprintParamSchema param, Value value, KitAction<QString> onChanged,
                            QWidget* parent = nullptr);
  ~BlueprintColorEditorField() override;

  // A rebuild with the parameter's current value.
  void setValue(BlueprintParamSchema param, Value value, KitAction<QString> onChanged);

  // The parts, as shown now: the picker, its trigger's text and swatch
  // colour, and the clear button (hidden without a value).
  ColorPickerDropdown* picker() const { return picker_; }
  TextWidget* label() const;
  QColor swatchColor() const;
  ButtonWidget* clearButton() const { return clear_; }

  int resizeGetHeight(int width) const override;
  QSize sizeHint() const override;

 private:
  void apply();
  void submit(const QString& text);

  BlueprintParamSchema param_;
  Value value_;
  KitAction<QString> onChanged_;
  ColorPickerDropdown* picker_ = nullptr;
  detail::BlueprintColorTrigger* trigger_ = nullptr;
  ButtonWidget* clear_ = nullptr;
};

}  // namespace kw
