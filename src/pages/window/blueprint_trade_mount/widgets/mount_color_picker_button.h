#pragma once

#include "blueprint_core/models/blueprint_node_schema.h"
#include "foundation/value.h"
#include "kit/widgets/kit_action.h"
#include "kit/widgets/kit_widget.h"

#include <QColor>

namespace kw {

class ColorPickerDropdown;

namespace detail {

class MountColorSwatch;

// A colour parameter's button: a small swatch of the value's colour (a
// "block" mark for a fully transparent one) that opens the kit's colour
// panel under it. A confirmed colour is reported as "#AARRGGBB".
class MountColorPickerButton : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kSize = 26;
  static constexpr int kSwatchSize = 18;

  MountColorPickerButton(BlueprintParamSchema param, Value value, KitAction<QString> onChanged,
                         QWidget* parent = nullptr);

  void setValue(BlueprintParamSchema param, Value value, KitAction<QString> onChanged);
  // The colour it shows and opens with.
  QColor shownColor() const;
  bool showsBlockMark() const;
  ColorPickerDropdown* picker() const { return picker_; }

  QSize sizeHint() const override { return {kSize, kSize}; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void apply();

  BlueprintParamSchema param_;
  Value value_;
  KitAction<QString> onChanged_;
  MountColorSwatch* swatch_ = nullptr;
  ColorPickerDropdown* picker_ = nullptr;
};

}  // namespace detail
}  // namespace kw
